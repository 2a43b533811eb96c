#pragma once
// The kinds of failure that leave an operation by exception. Damaged on-disk
// data is none of them: it becomes a status or an entry's error text where it
// is found. Cancellation is InterruptedException and never an error.
#include <stdexcept>
#include <string>

// A mistake of the user's (a bad option, a Destination on the Source, a file
// that is no saved scan): the text is a sentence written for that user,
// already translated, shown as it is.
class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An impossible internal state: the text is only the source tag ("Module(NN)"),
// which goes to the debug log. Front ends tell the user what failed and how to
// get a log to send, never the tag alone.
class InternalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
