#pragma once
// Releasing the terminal at the end of a card operation, as DisConnectReader
// does: when it is open and its device path is known, the reader device is
// closed under the terminal lock (the open flag is tested again there), the
// flag is cleared and, after a time-out status, the smart-card service is
// restarted. Nothing happens when it is not open. Any thread may call.
void ReleaseTerminal();
