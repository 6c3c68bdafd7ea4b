#pragma once
// What the data source manager and its sources need from the program's user
// interface, without knowing any toolkit: the program installs these hooks
// (the copier installs dialogs); tests script the answers instead.
//
// The source selection is live: the manager searches for devices on a worker
// thread while the selection is shown, and the listing (TSourceListing) gives
// the names known so far, in the manager's order, and whether the search
// still runs. The hook shows them at once, polls for more, and returns the
// index of the chosen source in the names it polled last, or -1 when the user
// cancelled. current is the index of the current default in the first poll.
// When the environment variable VELMORA_TWAIN_SELECT is set, it answers
// instead of any hook, once the search has ended: the source of that name
// (as shown or its unique product name), or cancel when no source has it.
// With neither, the selection is cancelled.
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
// condition text). Taking it clears it. Its kind tells the program what it
// may do about it: an empty document feeder ends a stack of pages normally
// once the stack has begun.
//
// How far a source has read the page, in percent (0 to 100), for a progress
// display. Sources read on worker threads, so this hook is called on such a
// thread: it must not touch the user interface (store the value and post a
// message instead). Sources that cannot tell report nothing.
//
// One instance per process (a shared library), so the program and the
// plugins see the same hooks. The other hooks are called on the
// user-interface thread.
#include "platform/rtl/AnsiString.h"
#include "platform/twain/dsm/TSourceOptions.h"
#include <functional>
#include <optional>
#include <vector>

class TSourceListing {
public:
    virtual ~TSourceListing() = default;
    // The names known now (as the user reads them; products, when asked
    // for, the unique names of the same sources). True while the search runs.
    virtual bool Poll(std::vector<AnsiString>& names, std::vector<AnsiString>* products = nullptr) = 0;
};

using TSelectSourceHook = std::function<int(TSourceListing& listing, int current)>;
using TSourceDialogHook = std::function<bool(const AnsiString& sourceName, TSourceDialogModel* model)>;
using TSourceMessageHook = std::function<void(const AnsiString& sourceName, const AnsiString& text)>;
using TScanProgressHook = std::function<void(int percent)>;

void SetSelectSourceHook(TSelectSourceHook hook);
void SetSourceDialogHook(TSourceDialogHook hook);
void SetSourceMessageHook(TSourceMessageHook hook);
void SetScanProgressHook(TScanProgressHook hook);

// What the manager calls: the chosen index (in the listing's last poll) or -1.
int SelectSourceFromUser(TSourceListing& listing, int current);
// What a source calls: the user's answer, or nothing when no dialog is installed.
std::optional<bool> AskSourceDialog(const AnsiString& sourceName, TSourceDialogModel* model = nullptr);
// What a source calls to tell the user something.
void ShowSourceMessage(const AnsiString& sourceName, const AnsiString& text);
// What a source calls while it reads a page (any thread).
void ReportScanProgress(int percent);

enum class TSourceProblemKind { None, General, FeederEmpty };
void SetSourceProblem(const AnsiString& text, TSourceProblemKind kind = TSourceProblemKind::General);
AnsiString TakeSourceProblem(TSourceProblemKind* kind = nullptr);
