#pragma once
// What a backend gives the engine, in one list.
//
// A backend is one folder and one target under backends/: the desktop's window
// (desktop/, with sdl2/ and posix/), the browser's page (web/, with sdl2/), the
// tests' window-less driver (headless/). The engine links none of them: all it
// asks of the system it runs on comes through what this file names, handed in
// as values. A new backend (a phone, a console) provides each item below.
//
// 1. The system, once per process (SystemServices, installSystem), before the
//    first engine is built and before anything may raise a GameError:
//      - stack capture for error reports (Boost.Stacktrace on a POSIX
//        desktop, the browser's own stack in the page);
//      - the system's font lookup for labels (fontconfig on a POSIX desktop;
//        none in the page, where labels use the packaged fonts).
//    Neither is part of a replay: a play records and replays what the
//    services of 2. answer, never these.
//
// 2. The services of one engine (EngineServices), passed to Engine's
//    constructor; a replay's recorder wraps them, its player replaces them:
//      - log:      where log lines go (stderr, the browser's console);
//      - files:    the resources' search path and the writable data
//                  directory (bv/storage/FileSystem.h);
//      - device:   target platform, language, model, screen pixels, the
//                  clock, opening a link with the system (bv/core/Device.h);
//      - settings: the durable key-value store (bv/storage/SettingsStore.h);
//      - audio:    effects and background music (bv/core/Audio.h);
//      - http:     transfers polled from the frame (bv/net/HttpClient.h).
//
// 3. The window and the frame source, which the backend drives:
//      - installErrorReport(log) (bv/core/Error.h) before the engine starts;
//      - the renderer the screen is drawn with, in Engine::screen() (an SDL
//        renderer: render/Screen.h, which backends reach through the target
//        bv_engine_internals), and setScreenPixels with its size;
//      - frames: Engine::frame(dt) at the backend's pace (the game asks for
//        Engine::frameInterval()), then Engine::render() and presenting it;
//      - input: Engine::touch in design units for every press, move and
//        release, and the keys and pad buttons through Engine::keyFocus();
//      - a program's entry point that opens all this and starts the game:
//        runGame (backends/sdl2/RunGame.h) for a window or a canvas, the
//        HeadlessDriver for tests.
#include <functional>
#include <memory>
#include <string>

#include "bv/core/Audio.h"
#include "bv/core/Device.h"
#include "bv/core/Log.h"
#include "bv/net/HttpClient.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/SettingsStore.h"

namespace bv {

// The call stack, one frame per line ("#0 name at file:line"), from the caller
// of GameError's constructor outwards; skip leaves out that many more frames
// above it. Called from GameError's constructor itself, so that the function
// and the constructor are the two innermost frames it leaves out.
using StackCapture = std::string (*)(int skip);

// Finds an installed font file by family name and weight; empty when the
// system has no font of that family.
using SystemFontLookup = std::function<std::string(const std::string& family, bool bold)>;

struct SystemServices {
    // Null: error reports without a stack.
    StackCapture captureStack = nullptr;
    // Empty: labels use the packaged fonts only.
    SystemFontLookup systemFonts;
};

// Installs the system for the whole process (again: replaces it).
void installSystem(SystemServices system);
// What was installed; nothing yet: no stack, no system fonts.
const SystemServices& installedSystem();

// Declared so that the log outlives every other service.
struct EngineServices {
    std::unique_ptr<Log> log;
    std::unique_ptr<FileSystem> files;
    std::unique_ptr<Device> device;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Audio> audio;
    std::unique_ptr<HttpClient> http;
};

}  // namespace bv
