#pragma once
// Starting the two helper programs of the update check: gpgv, which judges
// the signature, and the installer once it has been judged good.
#include <string>

#include "main/InterfaceCallback.h"

// Checks the detached OpenPGP signature in signaturePath over the bytes of
// contentFd (read from its start) with gpgv, against the keys of the keyring
// file and no others: gpgv gets homeFolder, an empty private folder, as its
// home, so no keyring of the user's joins in. check() runs on progress while
// gpgv works; on Cancel gpgv is stopped and InterruptedException passes on.
bool verifySignature(UsesInterfaceCallback& progress, int contentFd, const std::string& signaturePath,
                     const std::string& keyring, const std::string& homeFolder);

// Starts the program held in sealedFd (a sealed copy) in a session of its own,
// with name as its first argument and nothing of this process but the
// environment, the working folder and the standard streams.
bool startInstaller(int sealedFd, const std::string& name);
