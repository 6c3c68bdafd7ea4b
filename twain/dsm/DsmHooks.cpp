/*
 * Keeps the process's user-interface hooks in file-scope slots guarded by one mutex. Each setter
 * replaces its slot under the lock. Each caller copies its hook under the lock and calls the copy
 * only after the lock is released, so a hook may install hooks itself without blocking on the
 * mutex, and a replacement made during a call leaves the running function intact.
 */
#include "twain/dsm/DsmHooks.h"
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mutex;
TSelectSourceHook g_select;
TSourceDialogHook g_dialog;
TSourceMessageHook g_message;
TScanProgressHook g_progress;

}

void SetSelectSourceHook(TSelectSourceHook hook)
{
    std::lock_guard lock(g_mutex);
    g_select = std::move(hook);
}

void SetSourceDialogHook(TSourceDialogHook hook)
{
    std::lock_guard lock(g_mutex);
    g_dialog = std::move(hook);
}

void SetSourceMessageHook(TSourceMessageHook hook)
{
    std::lock_guard lock(g_mutex);
    g_message = std::move(hook);
}

void SetScanProgressHook(TScanProgressHook hook)
{
    std::lock_guard lock(g_mutex);
    g_progress = std::move(hook);
}

void ReportScanProgress(int percent)
{
    TScanProgressHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_progress;
    }
    // Percentages are clamped to 0..100 before the hook sees them: -5 becomes 0 and 130 becomes
    // 100.
    if (hook)
        hook(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

int SelectSourceFromUser(const std::vector<AnsiString>& names, int current)
{
    // The environment variable wins over any installed hook. The first name equal to it gives the
    // index; with no match the selection is cancelled even if a hook exists.
    if (const char* scripted = std::getenv("VELMORA_TWAIN_SELECT")) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == scripted)
                return static_cast<int>(i);
        return -1;
    }
    TSelectSourceHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_select;
    }
    if (!hook)
        return -1;
    int chosen = hook(names, current);
    // An answer outside the list counts as cancel: 5 with three names becomes -1.
    return chosen >= 0 && static_cast<size_t>(chosen) < names.size() ? chosen : -1;
}

std::optional<bool> AskSourceDialog(const AnsiString& sourceName)
{
    TSourceDialogHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_dialog;
    }
    // Returning nothing lets the source decide by its own settings.
    if (!hook)
        return std::nullopt;
    return hook(sourceName);
}

void ShowSourceMessage(const AnsiString& sourceName, const AnsiString& text)
{
    TSourceMessageHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_message;
    }
    if (hook)
        hook(sourceName, text);
}
