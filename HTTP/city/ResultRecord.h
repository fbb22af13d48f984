#pragma once
// The result record "RESULT": the last load outcome (message 1311),
// enciphered, kept beside the program until the front-end has answered it.
// It is written to a temporary file, flushed and renamed, so a crash leaves
// the old or the new record whole; a record whose save fails stays in memory
// and is still delivered. One lock guards the record and its file; sending
// happens outside it.
#include <string>

// Replaces the record with `text`.
void SaveResultFile(const std::string& text);
// The pending record, deciphered; empty when none (or when the file cannot
// be deciphered; the file then stays).
std::string LoadResultFile();

// A record as it was loaded for sending, so that it is removed only while it
// is still the pending one.
struct PendingResult {
  std::string text;
  std::string fileBytes;
  bool fromMemory = false;
};
PendingResult LoadPendingResult();
// Drops `sent` after delivery, unless a newer record has replaced it.
void ForgetResult(const PendingResult& sent);

// Sends `text` to the front-end (5-second reply wait when quick). True when
// any reply came, a head-only one included.
bool SendReport(const std::string& text, bool quick);
// Delivers the pending record, if any, and closes the connection. False when
// a record is pending and could not be delivered (the connection is then
// already closed).
bool SendPendingResult(bool quick);
