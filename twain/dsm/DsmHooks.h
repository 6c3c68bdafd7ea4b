#pragma once
// What the data source manager and its sources need from the program's user
// interface, without knowing any toolkit: the program installs these hooks
// (the copier installs dialogs); tests script the answers instead.
//
// The source selection: names of the sources in the order the manager lists
// them and the index of the current default; the hook returns the index of
// the chosen source, or -1 when the user cancelled. When the environment
// variable VELMORA_TWAIN_SELECT is set, it answers instead of any hook: the
// source of that product name, or cancel when no source has it. With neither,
// the selection is cancelled.
//
// A source's own dialog (shown when an acquisition asks for the source's user
// interface): the source's name and its options as data (TSourceDialogModel,
// nullptr for a source that has none); true to scan, false to cancel. Without
// a hook the source decides by its own settings.
//
// A source's message to the user in plain words (a device that does not
// respond, ...): the source's name and the text. Without a hook nothing is
// shown; the condition the source answers still tells the program.
//
// Why the last source could not be opened, in plain words for the user (the
// manager sets it when the chosen scanner is missing; the program takes it
// when an acquisition fails to start and shows it in place of the protocol's
// condition text). Taking it clears it.
//
// One instance per process (a shared library), so the program and the
// plugins see the same hooks. Hooks are called on the user-interface thread.
#include "platform/rtl/AnsiString.h"
#include "twain/dsm/TSourceOptions.h"
#include <functional>
#include <optional>
#include <vector>

using TSelectSourceHook = std::function<int(const std::vector<AnsiString>& names, int current)>;
using TSourceDialogHook = std::function<bool(const AnsiString& sourceName, TSourceDialogModel* model)>;
using TSourceMessageHook = std::function<void(const AnsiString& sourceName, const AnsiString& text)>;

void SetSelectSourceHook(TSelectSourceHook hook);
void SetSourceDialogHook(TSourceDialogHook hook);
void SetSourceMessageHook(TSourceMessageHook hook);

// What the manager calls: the chosen index or -1. names are what the user
// reads; productNames the unique names of the same sources, which the
// scripted answer may name too.
int SelectSourceFromUser(const std::vector<AnsiString>& names, int current,
                         const std::vector<AnsiString>& productNames = {});
// What a source calls: the user's answer, or nothing when no dialog is installed.
std::optional<bool> AskSourceDialog(const AnsiString& sourceName, TSourceDialogModel* model = nullptr);
// What a source calls to tell the user something.
void ShowSourceMessage(const AnsiString& sourceName, const AnsiString& text);

void SetSourceProblem(const AnsiString& text);
AnsiString TakeSourceProblem();
