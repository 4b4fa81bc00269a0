#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/net/temp_dir.h"
#include "tests/tools/vtx_sign_run.h"

namespace qel::tools_test {

// A scratch folder to run vtx-sign in, with its files at hand.
class VtxSignTest : public ::testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& arguments) { return RunVtxSign(arguments, temp_.path()); }
  std::string Path(const std::string& name) const { return temp_.File(name); }
  void Write(const std::string& name, const std::string& bytes) const;
  // The file's bytes; empty when it cannot be read.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Permission bits of the file.
  unsigned Mode(const std::string& name) const;

  // Runs "keygen" into `name`; the public key text it prints after
  // "UpdateSigningPublicKey=", or empty (with a failure) when it prints none.
  std::string MakeKey(const std::string& name);

  net::TempDir temp_;
};

}  // namespace qel::tools_test
