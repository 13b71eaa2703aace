// posix_local_time.cpp - the stand-in's clock, from the process's local time.
#include "platform/posix_local_time.h"

namespace qdb::posix {

bool ConvertLocalTime(time_t seconds, unsigned milliseconds, SYSTEMTIME *pTime) {
    *pTime = SYSTEMTIME{};
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return false;
    // WORD fields: a year beyond them is as unreadable as a failed read.
    if (local.tm_year < -1900 || local.tm_year > 0xFFFF - 1900) return false;
    *pTime =
        SYSTEMTIME{static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1),
                   static_cast<WORD>(local.tm_wday),        static_cast<WORD>(local.tm_mday),
                   static_cast<WORD>(local.tm_hour),        static_cast<WORD>(local.tm_min),
                   static_cast<WORD>(local.tm_sec),         static_cast<WORD>(milliseconds)};
    return true;
}

void ReadLocalClock(SYSTEMTIME *pTime) {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        *pTime = SYSTEMTIME{};
        return;
    }
    (void)ConvertLocalTime(now.tv_sec, static_cast<unsigned>(now.tv_nsec / 1000000), pTime);
}

} // namespace qdb::posix
