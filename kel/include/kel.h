/*
 * libKEL: the device's logging library, in the least form that serves.
 *
 * plexa_kel_log formats its arguments printf-style and writes one line to
 * standard error: "<module> <level>: <text>". A text that already ends with a
 * line feed gets no second one. The answer is the number of characters of
 * the formatted text; callers are free to ignore it.
 *
 * Levels in use: 1 progress, 2 failure reports.
 *
 * libCFS does not link this library: it takes plexa_kel_log from the process
 * that loads it. A program using libCFS links libKEL (-lKEL) or defines the
 * function itself.
 */
#ifndef KEL_H
#define KEL_H

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"), format(printf, 3, 4)))
int plexa_kel_log(int nLevel, const char* pszModule, const char* pszFormat, ...);

#ifdef __cplusplus
}
#endif

#endif /* KEL_H */
