// A run reaches the update server over one connection: the configuration
// and every listed file travel on it, over http, and over https through
// the proxy's tunnel. (The support server is another server, with a
// connection of its own.)
#include <string>
#include <vector>

#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {
namespace {

constexpr int kExtraFiles = 20;

std::string FileName(int n) { return "extra" + std::to_string(n) + ".txt"; }

// How often `text` holds `part`.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class ProgramConnectionReuseTest : public ProgramTest {
 protected:
  // The standard offer and kExtraFiles small files that are never run, each
  // newer than the stale copy the installation holds.
  ProgramConnectionReuseTest() {
    demo::Offer offer = demo::StandardOffer();
    for (int n = 0; n < kExtraFiles; ++n) {
      offer.files.push_back({FileName(n), "", "1.0.0.0", {{"EXECUTE", "NEVER"}}});
      files::WriteTextFile(Served(demo::kLowerCaseServerFolder) + FileName(n), "served " + FileName(n) + "\r\n");
      files::WriteTextFile(installation_->Updates(FileName(n)), "stale\r\n");
    }
    demo::PublishAtDefaultLocation(offer, nginx_->root());
  }

  // The run ended updated, with every extra file in place.
  void ExpectUpdated(const ProgramRun& run) const {
    ASSERT_EQ(run.result.exit_status, 0) << run.output;
    EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
    for (int n = 0; n < kExtraFiles; ++n) {
      EXPECT_EQ(files::ReadWholeFile(installation_->Updates(FileName(n))), "served " + FileName(n) + "\r\n");
    }
    OnlyAlertReport("SUCCESS");
  }

  // The configuration (read before the update and again by it), the
  // standard offer's two files and the extra files.
  static constexpr std::size_t kRequests = 2 + 2 + kExtraFiles;
};

TEST_F(ProgramConnectionReuseTest, OverHttpTheRunUsesOneConnectionToTheUpdateServer) {
  const ProgramRun run = Run({}, Network::kDirect);
  ExpectUpdated(run);

  const std::vector<std::string> requests = nginx_->Requests();
  EXPECT_EQ(requests.size(), kRequests) << ::testing::PrintToString(requests);
  EXPECT_EQ(nginx_->ConnectionCount(), 1u) << ::testing::PrintToString(requests);
}

TEST_F(ProgramConnectionReuseTest, OverHttpsThroughTheProxyTheRunUsesOneTunnel) {
  UseHttpsThroughTheLibraryFiles();
  const ProgramRun run = Run({}, Network::kThroughProxy);
  ExpectUpdated(run);

  const std::vector<std::string> requests = nginx_->Requests();
  EXPECT_EQ(requests.size(), kRequests) << ::testing::PrintToString(requests);
  EXPECT_EQ(nginx_->ConnectionCount(), 1u) << ::testing::PrintToString(requests);
  const std::string proxy_log = proxy_->Log();
  EXPECT_EQ(Occurrences(proxy_log, "CONNECT 127.0.0.1:" + std::to_string(nginx_->https_port())), 1u) << proxy_log;
}

}  // namespace
}  // namespace qel::e2e
