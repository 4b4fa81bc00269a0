#include "platform/win32/win32_processes.h"

#include <algorithm>
#include <vector>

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

// The handles a child inherits: only this process's standard input, output
// and error, each once, where they can be inherited at all, so that a waited
// child writes where this process writes. Nothing else this process holds
// (files, sockets, events) reaches a program it starts.
class InheritedHandles {
 public:
  InheritedHandles() {
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      HANDLE handle = ::GetStdHandle(which);
      if (Inheritable(handle) && std::find(handles_.begin(), handles_.end(), handle) == handles_.end()) {
        handles_.push_back(handle);
      }
    }
    if (handles_.empty()) return;
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) throw SystemError(::GetLastError());
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      const DWORD error = ::GetLastError();
      ::DeleteProcThreadAttributeList(list);
      throw SystemError(error);
    }
    list_ = list;
  }
  ~InheritedHandles() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  // The attribute list that names them; null when there are none.
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  // A console's handles before Windows 8 are pseudo-handles (their low two
  // bits set) that every process of the console shares without inheriting
  // them; no handle list may name one.
  static bool Inheritable(HANDLE handle) {
    DWORD flags = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && (reinterpret_cast<ULONG_PTR>(handle) & 3) != 3 &&
           ::GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
  }

  std::vector<HANDLE> handles_;
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Starts `command_line` in a job of its own; `program` names the program's
// file, or is null for the command line's first token.
std::unique_ptr<ChildProcess> StartProgram(const wchar_t* program, const std::string& command_line) {
  // CreateProcessW may write into the command line.
  std::wstring line = WideFromUtf8(command_line);
  const InheritedHandles inherited;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_SHOWNORMAL;
  // Suspended until it is in its job, so that nothing it starts escapes.
  DWORD flags = NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED;
  if (inherited.list() != nullptr) {
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = inherited.list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION created{};
  if (!::CreateProcessW(program, line.data(), nullptr, nullptr, inherited.list() != nullptr, flags, nullptr, nullptr,
                        &startup.StartupInfo, &created)) {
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
