#pragma once
// The one kind of failure that leaves an operation by exception. Damaged
// on-disk data is not one: it becomes a status or an entry's error text where
// it is found. Nor is a mistake of the user's (a bad option, a Destination on
// the Source, a file that is no saved scan): the call that finds it returns
// false (or a result saying what went wrong) with the reason, and the front
// end words it. Cancellation is InterruptedException and never an error.
#include <stdexcept>
#include <string>

// An impossible internal state: the text is only the source tag ("Module(NN)"),
// which goes to the debug log. Front ends tell the user what failed and how to
// get a log to send, never the tag alone.
class InternalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
