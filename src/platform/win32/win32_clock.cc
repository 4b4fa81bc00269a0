/*
 * Converts between the system's SYSTEMTIME calendar form and the chrono-based LocalTime, and
 * answers the Clock interface from the local clock, the system clock and the user's regional
 * formats. Both formatting methods first turn the time into a SYSTEMTIME and then go through
 * Formatted, which sizes a wide buffer with one call, fills it with a second and returns the text
 * as UTF-8.
 */
#include "platform/win32/win32_clock.h"

#include <chrono>

#include "platform/win32/wide_text.h"

namespace qel::platform {
namespace {

// Keeps the low 16 bits, the width of every SYSTEMTIME field.
WORD Word(long long value) { return static_cast<WORD>(value); }

// The text that `format` writes, which first reports the length it needs.
template <typename Format>
std::string Formatted(Format format) {
  // The first call, with no buffer, returns the length needed including the terminating zero; zero
  // or less means the system cannot format the date, which gives "".
  const int length = format(nullptr, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  // A second call that reports a different length also gives "", so a partly written buffer is
  // never returned.
  if (format(text.data(), length) != length) return {};
  text.pop_back();  // the terminating zero
  return Utf8FromWide(text);
}

}  // namespace

LocalTime FromSystemTime(const SYSTEMTIME& time) {
  using namespace std::chrono;
  // The calendar date becomes a day count and each clock part is added as a duration, so the
  // result is exact to the millisecond.
  const local_days day{year{time.wYear} / month{time.wMonth} / time.wDay};
  return day + hours{time.wHour} + minutes{time.wMinute} + seconds{time.wSecond} + milliseconds{time.wMilliseconds};
}

SYSTEMTIME ToSystemTime(LocalTime time) {
  using namespace std::chrono;
  // floor, not a cast, so a time before the epoch still lands on its own calendar day and the
  // remainder below stays within one day.
  const local_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{time - day};
  SYSTEMTIME out{};
  out.wYear = Word(static_cast<int>(date.year()));
  out.wMonth = Word(static_cast<unsigned>(date.month()));
  out.wDay = Word(static_cast<unsigned>(date.day()));
  // c_encoding numbers Sunday as 0, the numbering that SYSTEMTIME's week day uses.
  out.wDayOfWeek = Word(weekday{day}.c_encoding());
  out.wHour = Word(clock.hours().count());
  out.wMinute = Word(clock.minutes().count());
  out.wSecond = Word(clock.seconds().count());
  out.wMilliseconds = Word(clock.subseconds().count());
  return out;
}

LocalTime LocalTimeOfFileTime(const FILETIME& when) {
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  ::FileTimeToSystemTime(&when, &utc);
  ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  return FromSystemTime(local);
}

LocalTime Win32Clock::Now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return FromSystemTime(now);
}

std::chrono::sys_seconds Win32Clock::UtcNow() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::uint32_t Win32Clock::TickCount() { return ::GetTickCount(); }

std::string Win32Clock::FormatShortDate(LocalTime time) {
  const SYSTEMTIME when = ToSystemTime(time);
  return Formatted([&when](wchar_t* buffer, int size) {
    return ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, buffer, size, nullptr);
  });
}

std::string Win32Clock::FormatLongTime(LocalTime time) {
  const SYSTEMTIME when = ToSystemTime(time);
  return Formatted([&when](wchar_t* buffer, int size) {
    return ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &when, nullptr, buffer, size);
  });
}

}  // namespace qel::platform
