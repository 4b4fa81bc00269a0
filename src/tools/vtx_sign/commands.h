#pragma once

#include <ostream>
#include <string>

namespace qel::vtx_sign {

// The tool's commands. Each reports what it did on `out` and raises
// qel::Exception with the reason when it cannot do its job; no command
// prints a private key.

// Makes an Ed25519 key, writes it as PEM to a new file that only its owner
// may read (never over an existing file), and prints the public key as the
// line "UpdateSigningPublicKey=<Base64>".
void Keygen(const std::string& private_key_path, std::ostream& out);

// Sets FILE<n>SHA256 and FILE<n>SIZE of every listed entry from the file of
// that name in `folder`, and CONFIGNAME to the configuration's name (its
// file name without ".ini"); every other line of the configuration keeps
// its bytes. The configuration is left untouched unless every file was
// read.
void Hash(const std::string& configuration_path, const std::string& folder, std::ostream& out);

// Checks the configuration as the program will, then writes its signature
// to "<configuration_path>.sig". Refuses a configuration the program would
// refuse.
void Sign(const std::string& configuration_path, const std::string& private_key_path, std::ostream& out);

// Sets FILE<n>ROLLOUT of the listed entry named `file_name` (letter case
// ignored) to `percent`: an existing line in place, a missing one after
// FILE<n>NAME; every other line keeps its bytes. Refuses a percent that is
// not a whole number from 0 to 100, and a name the configuration does not
// list, leaving the configuration untouched.
void Stage(const std::string& configuration_path, const std::string& file_name, const std::string& percent,
           std::ostream& out);

// For every listed entry whose file in `folder` has an earlier version of
// the same name in `earlier_folder`, writes into `folder` a binary patch
// from the earlier file to the new one, named "<file>.<16 hex digits of
// the earlier file's SHA-256>.patch", and adds its FILE<n>PATCH<k>... keys
// and FILE<n>PATCHCOUNT to the configuration (in place of an offer from the
// same earlier file); every other line keeps its bytes. Makes none for an
// unchanged file, or when the patch would be no smaller than the file. The
// configuration is left untouched unless every patch was written.
void Patch(const std::string& configuration_path, const std::string& folder, const std::string& earlier_folder,
           std::ostream& out);

// The public key in the deployment setting's form.
inline constexpr char kPublicKeySetting[] = "UpdateSigningPublicKey";

}  // namespace qel::vtx_sign
