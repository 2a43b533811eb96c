/*
 * Makes two separate gpg homes inside a temporary folder, each holding its own ed25519 signing
 * key, and exports each public key to a keyring file beside it. Signing runs gpg in batch mode
 * with an empty passphrase. It writes the content to a fixed file and reads back a detached
 * signature. The destructor stops the gpg agents that these homes started.
 */
#include "SigningKeys.h"

#include <sys/stat.h>

#include <stdexcept>
#include <vector>

SigningKeys::SigningKeys() {
  make("publisher", "Tolvex Updates <updates@tolvex.invalid>");
  make("other", "Someone Else <someone@example.invalid>");
}

SigningKeys::~SigningKeys() {
  // Signing started an agent for each home; it must not outlive the test.
  for (const char* who : {"publisher", "other"}) {
    testutil::run("GNUPGHOME='" + dir_.file(who) + "' gpgconf --kill gpg-agent >/dev/null 2>&1");
  }
}

std::string SigningKeys::gpg(const std::string& who) const {
  return "GNUPGHOME='" + dir_.file(who) + "' gpg --batch --quiet --yes --pinentry-mode loopback --passphrase ''";
}

void SigningKeys::make(const std::string& who, const std::string& uid) {
  // A home only the owner can enter, since gpg warns about homes that others can read.
  mkdir(dir_.file(who).c_str(), 0700);
  if (testutil::run(gpg(who) + " --quick-gen-key '" + uid + "' ed25519 sign never 2>/dev/null") != 0 ||
      testutil::run(gpg(who) + " --export > '" + dir_.file(who + ".gpg") + "'") != 0) {
    throw std::runtime_error("gpg could not make the " + who + " key");
  }
}

std::string SigningKeys::sign(const std::string& who, const std::string& content) const {
  // Every call reuses these two files, and --yes lets gpg overwrite the old signature, so signing
  // calls must not overlap.
  const std::string data = dir_.file("to-sign");
  const std::string signature = dir_.file("to-sign.sig");
  testutil::writeText(data, content);
  if (testutil::run(gpg(who) + " --detach-sign -o '" + signature + "' '" + data + "'") != 0) {
    throw std::runtime_error("gpg could not sign");
  }
  const std::vector<uint8_t> bytes = testutil::readFile(signature);
  return std::string(bytes.begin(), bytes.end());
}
