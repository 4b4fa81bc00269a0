// Binary patches of TqelCustUpdaterDialogForm: a listed file made from the
// copy in the program folder and a small patch, in place of its whole
// download.
#include <algorithm>
#include <memory>

#include "configuration/patch_offers.h"
#include "configuration/program_files.h"
#include "engine/cust_updater_dialog.h"
#include "engine/file_names.h"
#include "engine/zstd_patch.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "signing/sha256.h"
#include "transport/transfer_limits.h"

namespace qel {
namespace {

constexpr std::size_t kReadBlockBytes = 1 << 20;

// Reads up to `size` bytes from the start in 1 MiB blocks at growing offsets and stops early at an
// empty block; a 2.5 MiB file takes reads at offsets 0, 1 MiB and 2 MiB. A file that has shrunk
// gives fewer bytes, and their digest then matches no offer.
std::string ReadWhole(platform::InputFile& file, std::uint64_t size) {
  std::string bytes;
  // Reserving once keeps the appends from reallocating as blocks arrive.
  bytes.reserve(size);
  while (bytes.size() < size) {
    const std::string block = file.ReadAt(bytes.size(), kReadBlockBytes);
    if (block.empty()) break;
    bytes += block;
  }
  return bytes;
}

// A scratch file of the step, deleted however the step ends.
struct ScratchFile {
  platform::Files& files;
  std::string path;
  ~ScratchFile() { files.Delete(path); }
};

}  // namespace

// Returns true only when the file was made from a patch and placed; false leaves the file to be
// downloaded whole. A patch is tried only when the entry lists its digest, at least one offer is
// accepted and a copy of the file is already in the program folder.
bool TqelCustUpdaterDialogForm::PatchEntry(int n, const std::string& file_name) {
  // Without the entry's digest a patch's result could not be checked.
  const configuration::ExpectedFileOrProblem expected = configuration::ReadExpectedFile(FServerIniList, n);
  if (!expected.expected) return false;
  std::vector<std::string> state_names;
  for (const std::string& path : OwnStateFiles()) state_names.push_back(FileNameOf(path));
  const configuration::PatchOffers patches = configuration::ReadPatchOffers(FServerIniList, n, state_names);
  // Each problem ReadPatchOffers reports is only logged; the offers it accepted are still used.
  for (const std::string& problem : patches.problems) {
    WriteToLog(FqelLogFileName, "A patch for " + file_name + " is left out: " + problem + ".");
  }
  if (patches.offers.empty() || !platform_.files.FileExists(program_folder_ + file_name)) return false;
  std::string why;
  try {
    why = PreparePatchedFile(file_name, *expected.expected, patches.offers);
  } catch (const Exception& error) {
    if (FStopping) throw;
    why = error.Message();
  }
  // A non-empty reason means there is no usable result, so the patch is given up after the reason
  // is shown.
  if (!why.empty()) {
    ReportStatus("The patch for " + file_name + " could not be used (" + why + "); downloading the whole file.",
                 kShown);
    return false;
  }
  try {
    // Unlike preparing, a failure to place the made file does not fall back: it is reported and
    // raised.
    PlaceDownloadedFile(program_folder_ + configuration::kDownloadScratchName, program_folder_ + file_name);
  } catch (Exception& error) {
    SayHavingTrouble(error);
    throw;
  }
  // The placed file is checked again only for signed updates.
  if (UpdatesSigned()) VerifyPlacedFile(file_name, *expected.expected);
  ReportStatus(GetStatusMessage(kStepDownloaded, file_name, ""), kShown);
  GetJobCaption(kStepDownloaded, "", "");
  return true;
}

// The earlier file is held whole: the patch refers into all of it.
std::string TqelCustUpdaterDialogForm::PreparePatchedFile(const std::string& file_name,
                                                          const configuration::ExpectedFile& expected,
                                                          const std::vector<configuration::PatchOffer>& offers) {
  // Both the copy here and the listed result must be within the limit; the copy is refused by its
  // size before any of it is read.
  const std::uint64_t limit = static_cast<std::uint64_t>(settings_.MaxPatchReferenceBytes);
  std::string reference;
  {
    const std::unique_ptr<platform::InputFile> local = platform_.files.Open(program_folder_ + file_name);
    const std::uint64_t local_size = local->Size();
    if (local_size > limit || expected.size > limit) {
      return "the file is larger than MaxPatchReferenceBytes, " + std::to_string(limit) + " bytes";
    }
    reference = ReadWhole(*local, local_size);
  }
  // The patch is chosen by the digest of the bytes actually read: the first offer made from
  // exactly this content is taken.
  const std::string digest = signing::Sha256Hex(reference);
  const auto offer = std::find_if(offers.begin(), offers.end(),
                                  [&](const configuration::PatchOffer& o) { return o.from_sha256 == digest; });
  if (offer == offers.end()) return "no patch is made from the copy here";
  const std::string patch_name = configuration::kPatchScratchName;
  // The name is recorded in the scratch journal before the file exists, so a later clean-up
  // removes the patch of a killed run; the ScratchFile then deletes it on every return from this
  // method.
  scratch_journal_.Record(patch_name);
  const ScratchFile patch{platform_.files, program_folder_ + patch_name};
  // An empty string means the patch arrived and matched what its entry lists.
  if (std::string problem = FetchPatch(*offer, patch_name, file_name); !problem.empty()) return problem;
  const std::string result_path = program_folder_ + configuration::kDownloadScratchName;
  scratch_journal_.Record(configuration::kDownloadScratchName);
  std::string problem;
  try {
    const std::unique_ptr<platform::OutputFile> result = platform_.files.Create(result_path);
    // The patch is applied against the reference in memory, with the listed size passed as the
    // size of the result.
    ApplyZstdPatch(reference, *platform_.files.Open(patch.path), *result, expected.size);
    result->Close();
    // The result is reopened and checked against the entry; only a file that passes stays at the
    // download scratch name for PlaceDownloadedFile.
    problem = verifier_.ContentProblem(*platform_.files.Open(result_path), file_name, expected);
    if (!problem.empty()) problem = "what it made is not the listed file: " + problem;
  } catch (const Exception& error) {
    problem = error.Message();
  }
  // Any failure deletes the partial result; on success it stays in place and the method returns an
  // empty string.
  if (!problem.empty()) platform_.files.Delete(result_path);
  return problem;
}

// The patch is cut off beyond the size its entry lists, and checked before
// it is applied.
std::string TqelCustUpdaterDialogForm::FetchPatch(const configuration::PatchOffer& offer, const std::string& patch_name,
                                                  const std::string& file_name) {
  const std::string not_fetched = "the patch " + offer.name + " could not be downloaded";
  {
    platform::TransferLimits limits = FHTTPFileDownloader->Client().Limits();
    // The body may not exceed the size the entry lists for the patch; a listed size of 0 still
    // gives a limit of 1 byte.
    limits.max_body_bytes = static_cast<std::int64_t>(std::max<std::uint64_t>(offer.patch.size, 1));
    // The limit object lives only until the end of this block, which closes before the fetched
    // patch is checked.
    const ScopedTransferLimits size_limit(FHTTPFileDownloader->Client(), limits);
    try {
      // A false download and a raised error both give the same reason, so the caller falls back to
      // the whole file; a stopping run raises the error again instead.
      if (!DownloadFile(GetServerPath() + offer.name, patch_name, "a patch for " + file_name)) return not_fetched;
    } catch (const Exception& error) {
      if (FStopping) throw;
      WriteToLog(FqelLogFileName, error.Message());
      return not_fetched;
    }
  }
  const std::string problem =
      verifier_.ContentProblem(*platform_.files.Open(program_folder_ + patch_name), offer.name, offer.patch);
  return problem.empty() ? "" : "the patch " + offer.name + " is not the one its entry lists: " + problem;
}

}  // namespace qel
