/*
 * Makes a signing key, stores its PEM in a new private file, and prints the public key as the
 * deployment setting.
 */
#include "signing/base64.h"
#include "signing/signing_key.h"
#include "tools/vtx_sign/commands.h"
#include "tools/vtx_sign/secret_text.h"
#include "tools/vtx_sign/tool_files.h"

namespace qel::vtx_sign {

void Keygen(const std::string& private_key_path, std::ostream& out) {
  const signing::SigningKey key = signing::SigningKey::Generate();
  {
    // The inner block ends the SecretText holding the PEM before anything is printed.
    const SecretText pem(key.ToPem());
    CreatePrivateFile(private_key_path, pem.text());
  }
  out << "Wrote the private key to " << private_key_path
      << " (readable by you only). Keep it secret and safe: it signs updates, and a lost key cannot be "
         "replaced without a new deployment setting.\n"
      << "The public key, for the [Deployment] section of the deployment settings:\n"
      << kPublicKeySetting << "=" << signing::EncodeBase64(key.RawPublicKey()) << "\n";
}

}  // namespace qel::vtx_sign
