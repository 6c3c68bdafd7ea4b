/*
 * Process-wide slots for the user-interface hooks and for the last source problem, all guarded by
 * one mutex. Setters store a hook; the calling functions copy it out under the lock and call it
 * afterwards, so a hook may itself install hooks without deadlocking on the non-recursive mutex. A
 * missing hook gives a fixed answer: cancel, nothing, or no message.
 */
#include "platform/twain/dsm/DsmHooks.h"
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

std::mutex g_mutex;
TSelectSourceHook g_select;
TSourceDialogHook g_dialog;
TSourceMessageHook g_message;
AnsiString g_problem;
// Holds its value only while g_problem is non-empty; TakeSourceProblem reports None for empty
// text.
TSourceProblemKind g_problemKind { TSourceProblemKind::None };
TScanProgressHook g_progress;

// Hooks are installed on one thread and called on others: each is stored and
// copied out under the lock, and called outside it.
template<typename Hook> void Store(Hook& slot, Hook hook)
{
    std::lock_guard lock(g_mutex);
    slot = std::move(hook);
}

template<typename Hook> Hook Load(const Hook& slot)
{
    std::lock_guard lock(g_mutex);
    return slot;
}

}

void SetSelectSourceHook(TSelectSourceHook hook) { Store(g_select, std::move(hook)); }
void SetSourceDialogHook(TSourceDialogHook hook) { Store(g_dialog, std::move(hook)); }
void SetSourceMessageHook(TSourceMessageHook hook) { Store(g_message, std::move(hook)); }
void SetScanProgressHook(TScanProgressHook hook) { Store(g_progress, std::move(hook)); }

void ReportScanProgress(int percent)
{
    if (TScanProgressHook hook = Load(g_progress))
        hook(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

int SelectSourceFromUser(TSourceListing& listing, int current)
{
    std::vector<AnsiString> names, products;
    if (const char* scripted = std::getenv("VELMORA_TWAIN_SELECT")) {
        // The scripted answer waits for the search to finish, polling every 10 ms. It then takes
        // the first exact, case-sensitive match of either the shown name or the product name.
        while (listing.Poll(names, &products))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == scripted || (i < products.size() && products[i] == scripted))
                return static_cast<int>(i);
        return -1;
    }
    TSelectSourceHook hook = Load(g_select);
    if (!hook)
        return -1;
    return hook(listing, current);
}

std::optional<bool> AskSourceDialog(const AnsiString& sourceName, TSourceDialogModel* model)
{
    TSourceDialogHook hook = Load(g_dialog);
    if (!hook)
        return std::nullopt;
    return hook(sourceName, model);
}

void ShowSourceMessage(const AnsiString& sourceName, const AnsiString& text)
{
    if (TSourceMessageHook hook = Load(g_message))
        hook(sourceName, text);
}

void SetSourceProblem(const AnsiString& text, TSourceProblemKind kind)
{
    std::lock_guard lock(g_mutex);
    g_problem = text;
    g_problemKind = kind;
}

AnsiString TakeSourceProblem(TSourceProblemKind* kind)
{
    std::lock_guard lock(g_mutex);
    // The string is cleared after the move, because a moved-from string is left in an unspecified
    // state.
    AnsiString text = std::move(g_problem);
    g_problem.clear();
    if (kind)
        *kind = text.empty() ? TSourceProblemKind::None : g_problemKind;
    // The kind is reset with the text, so a second take reports nothing until a new problem is
    // set.
    g_problemKind = TSourceProblemKind::None;
    return text;
}
