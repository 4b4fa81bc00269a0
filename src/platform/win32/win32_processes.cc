#include "platform/win32/win32_processes.h"

#include "platform/files.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_error.h"

namespace qel::platform {
namespace {

constexpr UINT kTerminatedExitCode = 0;

// A job that ends its processes when its last handle closes, and that lets
// a program that asks to leave it (CREATE_BREAKAWAY_FROM_JOB) do so rather
// than fail to start it. Invalid when the system refuses one.
UniqueHandle MakeJob() {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.Valid()) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (!::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) job.Reset();
  return job;
}

// Lets the job's processes outlive its handle.
void ReleaseJob(HANDLE job) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

// Starts `command_line` in a job of its own; `program` names the program's
// file, or is null for the command line's first token.
std::unique_ptr<ChildProcess> StartProgram(const wchar_t* program, const std::string& command_line) {
  // CreateProcessW may write into the command line.
  std::wstring line = WideFromUtf8(command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION created{};
  // Suspended until it is in its job, so that nothing it starts escapes.
  if (!::CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &created)) {
    throw SystemError(::GetLastError());
  }
  UniqueHandle process(created.hProcess);
  const UniqueHandle thread(created.hThread);
  UniqueHandle job = MakeJob();
  // Refused when this process is in a job that allows no nested one (before
  // Windows 8): the child then runs without one.
  if (job.Valid() && !::AssignProcessToJobObject(job.Get(), process.Get())) job.Reset();
  if (::ResumeThread(thread.Get()) == static_cast<DWORD>(-1)) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(process.Get(), kTerminatedExitCode);
    throw SystemError(error);
  }
  return std::make_unique<Win32ChildProcess>(std::move(process), std::move(job), created.dwProcessId);
}

}  // namespace

Win32ChildProcess::~Win32ChildProcess() {
  if (!HasEnded()) {
    Terminate();
  } else if (job_.Valid()) {
    ReleaseJob(job_.Get());
  }
}

bool Win32ChildProcess::HasEnded() { return ::WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0; }

bool Win32ChildProcess::WaitForExit(int milliseconds) {
  const auto timeout = static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds);
  return ::WaitForSingleObject(process_.Get(), timeout) == WAIT_OBJECT_0;
}

std::optional<std::int32_t> Win32ChildProcess::ExitCode() {
  if (!HasEnded()) return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.Get(), &code)) return std::nullopt;
  return static_cast<std::int32_t>(code);
}

void Win32ChildProcess::Terminate() {
  if (HasEnded()) return;
  if (job_.Valid()) {
    ::TerminateJobObject(job_.Get(), kTerminatedExitCode);
  } else {
    ::TerminateProcess(process_.Get(), kTerminatedExitCode);
  }
  ::WaitForSingleObject(process_.Get(), INFINITE);
}

std::unique_ptr<ChildProcess> Win32Processes::Start(const std::string& command_line) {
  return StartProgram(nullptr, command_line);
}

std::unique_ptr<ChildProcess> Win32Processes::StartPinned(PinnedFile& image, const std::string& command_line) {
  const std::wstring program = WideFromUtf8(image.Path());
  return StartProgram(program.c_str(), command_line);
}

void Win32Processes::Sleep(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds)); }

}  // namespace qel::platform
