// The updater's settings file ktupdate.ini:
//
//   [Update]
//   BaseAddress = https://updates.example.org/ktpro
//   PublicKey = <32-byte Ed25519 public key, base64>
//
// It is looked for in $XDG_CONFIG_HOME/KTPro/ktupdate.ini (default
// ~/.config/KTPro) first and then in Data/ktupdate.ini of the program
// folder; the first file that exists is used whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "signature.h"

namespace kt::update {

struct UpdaterSettings {
    std::string source;      // the file read, empty when none exists
    std::string baseAddress; // without a trailing '/'; empty when unset or not http(s)
    std::optional<PublicKey> publicKey;
    // What is wrong with the settings, for the status line; empty when usable.
    std::string problem;
};

// The files looked for, in order.
std::vector<std::string> SettingsCandidates(const std::string& programFolder);

UpdaterSettings LoadSettings(const std::string& programFolder);

// Percent-encodes everything but unreserved URL characters, so that a name
// cannot add a query, a fragment or a path step to the address.
std::string EscapeUrlName(const std::string& name);

} // namespace kt::update
