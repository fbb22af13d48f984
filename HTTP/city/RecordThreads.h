#pragma once
// The two background threads of the records: the resend thread delivers the
// result record (every 60 s until delivered; several may run) and the upload
// thread sends the diagnostic records (a pass at once, then every 30 s; one
// runs at a time). Their waits run on the clock seam and end at once when
// StopRecordThreads is called.

void StartResendResultThread();
void StartUploadLogThread();

// Asks every thread to end, wakes their waits and joins them. No thread
// starts afterwards until AllowRecordThreads.
void StopRecordThreads();
void AllowRecordThreads();

// The thread bodies; they return when done or when a stop is asked for.
void ResendResultThread();
void UploadLogThread();
