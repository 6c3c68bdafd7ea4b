// Saving the one-page preview to an image file instead of printing it.
#include "app/Unit1.h"
#include "platform/vcl/dialogs/TSaveDialog.h"
#include "platform/vcl/jpeg/TJPEGImage.h"
#include "platform/win/registry/XdgUserDirs.h"
#include <filesystem>
#include <memory>

namespace {

constexpr int kBmpEntry = 2;

} // namespace

void TForm1::SaveCopy()
{
    SaveDialog1->SetTitle("Graphen speichern unter");
    SaveDialog1->SetDefaultExt("jpg");
    SaveDialog1->SetFilter("JPEG-Format|*.jpg|BMP-Format (Windows)|*.bmp");
    SaveDialog1->SetFilterIndex(1);
    // The name is left as it was, so the dialog offers the one chosen last
    // time in its folder; before the first save it opens in the pictures folder.
    SaveDialog1->SetInitialDir(XdgUserDirs().UserDir("PICTURES"));
    FSavedFile.clear();
    if (!SaveDialog1->Execute()) {
        ShowStatus("Stopped");
        return;
    }
    // The entry chosen decides the format, whatever the name's extension says.
    WriteCopy(SaveDialog1->FileName(), SaveDialog1->FilterIndex() == kBmpEntry);
}

// Both writers replace the file as a whole: a failed save (disk full, folder
// not writable) leaves an existing file as it was and raises.
void TForm1::WriteCopy(const AnsiString& fileName, bool bmp)
{
    FSavedFile.clear();
    if (bmp) {
        Image2->Picture()->SaveToFile(fileName);
    } else {
        // Owned here so that it is released on the error path as well.
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->SetProgressiveDisplay(false);
        jpeg->Assign(Image2->Picture()->Bitmap());
        jpeg->SetCompressionQuality(100);
        jpeg->Compress();
        jpeg->SaveToFile(fileName);
    }
    FSavedFile = fileName;
    ShowStatus("Saved to " + fileName, std::filesystem::path(fileName).parent_path().string());
}
