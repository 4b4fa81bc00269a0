// A large listed file whose transfer is cut, against nginx (which honours
// ranges) behind a relay that cuts its answers: the transfer continues from
// the bytes held, within the run and in the next run.
#include "tests/e2e/resume_steps.h"

namespace qel::e2e {
namespace {

using ResumeTest = ResumeSteps<ProgramTest>;

TEST_P(ResumeTest, TheCutFileArrivesWholeWithLittleMoreThanItsBytesSent) {
  CutFileArrivesWhole([this](int) { return Run({"DEBUG"}, Network::kDirect, 120000); });
}

INSTANTIATE_TEST_SUITE_P(Cuts, ResumeTest, ::testing::ValuesIn(ResumeCases()), ResumeCaseName);

}  // namespace
}  // namespace qel::e2e
