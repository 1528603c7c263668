#pragma once
// The browser side of the web backend: what the page's script offers to C++.
#include <memory>
#include <string>

#include "bv/core/Backend.h"
#include "bv/core/Log.h"
#include "bv/net/HttpClient.h"

namespace bv {

// What the browser gives the engine beneath the page (bv/core/Backend.h): its
// own stack for error reports, and no system fonts.
SystemServices webSystem();
// The browser's stack from the caller of GameError's constructor outwards (a
// StackCapture).
std::string webStack(int skip);

// Log lines go to the browser's console: errors with console.error, the rest
// with console.log.
class ConsoleLog : public Log {
public:
    void write(LogLevel level, const std::string& line) override;
};

// Opens an http(s) link in a new tab, without giving it this page. Outside
// the player's gesture (a touch acts at its start, the browser allows a tab
// only at its end) the tab opens at the end of the touch.
bool webOpenInNewTab(const std::string& url);

// Share: hands the snapshot at path (a PNG) to the system's share sheet, or
// offers it as a download where the browser cannot share files; like a tab,
// inside the player's gesture. False when there is no snapshot.
bool webShareSnapshot(const std::string& path, int score);

// Whether the writable folder is kept in the browser's storage; when not,
// why the browser refused.
bool webStorageIsPersistent();
std::string webStorageError();
// Copies the writable folder to the browser's storage, in the background.
// Calls made while a copy runs are folded into one more copy after it.
void webSyncStorage();

// Tells the page the first frame is drawn.
void webSignalReady();

// Tells the game whether the page is away now (hidden, frozen or being
// left), and from then on whenever that changes (bv_set_away).
void webWatchAway();

// The text of a string the page's script made for C++ (Module.bvNewString);
// frees its memory.
std::string takeScriptString(char* p);

// HTTP through the browser's fetch. The same request shapes, limits and
// time-outs as the desktop's client; a server that sends no CORS headers
// gives "failed", like one that does not answer.
std::unique_ptr<HttpClient> makeFetchHttpClient(HttpTimeouts timeouts = {});

}  // namespace bv
