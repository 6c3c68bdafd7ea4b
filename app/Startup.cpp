#include "app/Startup.h"
#include "app/ScannerDialog.h"
#include "platform/twain/dsm/DsmHooks.h"
#include "platform/vcl/forms/SelectionDialog.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/win/prefix/Prefix.h"
#include "platform/win/registry/WinReg.h"
#include <filesystem>
#include <malloc.h>
#include <system_error>

namespace fs = std::filesystem;

void PrepareStartup(const char*)
{
    // A page's worth of memory goes back to the system when it is freed: the
    // C library would otherwise raise its threshold for mappings after the first
    // big block and serve every later page from a heap that never shrinks.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::vector<AnsiString> folders;
    if (!ec) {
        fs::path dir = exe.parent_path();
        folders.push_back((dir / "../lib/velmora").lexically_normal().string());
#ifdef VEL_BUILD_LIBDIR
        // Run from the build tree: its freshly built data sources.
        fs::path build = fs::path(VEL_BUILD_LIBDIR).parent_path().parent_path();
        auto [end, _] = std::mismatch(build.begin(), build.end(), dir.begin(), dir.end());
        if (end == build.end())
            folders.push_back(VEL_BUILD_LIBDIR);
#endif
    }
    VelPrefix::SetDataSourceFolders(folders);
    VelPrefix::Ensure();

    // A settings store that had to be set aside and started afresh is told once.
    SetHiveMessageHandler([](const AnsiString& message) {
        Application->MessageBox(message, "Velmora Copier", MB_OK | MB_ICONWARNING);
    });

    // The scanner manager's dialogs, shown by the copier.
    SetSelectSourceHook([](TSourceListing& listing, int current) {
        int index = current;
        TSelectionPoll poll = [&listing](std::vector<AnsiString>& names) { return listing.Poll(names); };
        return ShowSelectionDialog("Select Source", "Sources:", poll, index) ? index : -1;
    });
    SetSourceDialogHook([](const AnsiString& source, TSourceDialogModel* model) {
        if (model)
            return ShowScannerDialog(source, *model);
        return Application->MessageBox("Scan the page now?", source, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    });
    SetSourceMessageHook([](const AnsiString& source, const AnsiString& text) {
        Application->MessageBox(text, source, MB_OK | MB_ICONWARNING);
    });
}
