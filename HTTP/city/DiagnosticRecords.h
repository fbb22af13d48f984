#pragma once
// Diagnostic records: one enciphered report (message 1315) per file under
// "log/" beside the program, named by date-time and counter, uploaded and
// deleted by the upload thread. Any thread may call these.
#include <string>

// Stores `text` as a new record file. Failures are swallowed.
void WriteLogRecord(const std::string& text);
// The first readable record in name order and its file path; both empty
// when there is none. A file that is empty or cannot be deciphered is
// renamed to "*.bad" and skipped, so it never blocks the ones behind it.
std::string ReadFirstLogRecord(std::string& path);

// The counter restarts at 0 with each load of the library.
void ResetLogCounter();
