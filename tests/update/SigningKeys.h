#pragma once
// Two throwaway OpenPGP signing keys made with gpg for one test program: the
// publisher's and someone else's, each with a keyring file that holds it.
#include <string>

#include "support/TestUtil.h"

class SigningKeys {
 public:
  SigningKeys();
  ~SigningKeys();
  SigningKeys(const SigningKeys&) = delete;
  SigningKeys& operator=(const SigningKeys&) = delete;

  // A detached binary signature over content.
  std::string signByPublisher(const std::string& content) const { return sign("publisher", content); }
  std::string signByOther(const std::string& content) const { return sign("other", content); }
  std::string publisherKeyring() const { return dir_.file("publisher.gpg"); }
  std::string otherKeyring() const { return dir_.file("other.gpg"); }

 private:
  void make(const std::string& who, const std::string& uid);
  std::string sign(const std::string& who, const std::string& content) const;
  std::string gpg(const std::string& who) const;

  testutil::TempDir dir_;
};
