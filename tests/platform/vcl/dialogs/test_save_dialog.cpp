/*
 * Drives TSaveDialog through a scripted Qt file dialog and checks what it reports afterwards. Each
 * test changes the settings SetUp made, arms a DialogScript, calls Execute, and then reads
 * FileName and FilterIndex or what the native dialog showed. Each script is set up before Execute,
 * because its steps act on the dialog while Execute runs. Finished and Problem then say whether
 * every scripted step took place. ParseFilter, which splits the pipe-separated filter string, is
 * tested on its own without a dialog.
 */
#include "platform/vcl/dialogs/TSaveDialog.h"
#include "tests/platform/vcl/dialogs/DialogScript.h"
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>

namespace {

// Names and patterns alternate, separated by '|', giving two entries here. As the expected indices
// below show, entry 1 is JPEG and entry 2 is BMP.
const char* const kFilter = "JPEG-Format|*.jpg|BMP-Format (Windows)|*.bmp";

class SaveDialogTest : public ::testing::Test {
protected:
    // Every test starts from a JPEG-default dialog with entry 1 preselected, opening in a fresh
    // temporary folder. The overwrite and path-must-exist options set here are the ones later
    // tests turn off or replace.
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test when no temporary folder could be made, since every
        // path the tests compare rests on it.
        ASSERT_TRUE(m_dir.isValid());
        m_dialog.SetTitle("Graphen speichern unter");
        m_dialog.SetDefaultExt("jpg");
        m_dialog.SetFilter(kFilter);
        m_dialog.SetFilterIndex(1);
        m_dialog.SetInitialDir(Folder());
        m_dialog.SetOptions({ ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing });
    }
    std::string Folder() const { return m_dir.path().toStdString(); }
    std::string Path(const char* name) const { return Folder() + "/" + name; }
    void Touch(const char* name)
    {
        // Opening for writing is enough to create an empty file, which is what the overwrite
        // question needs; QFile closes it when it goes out of scope.
        QFile file(QString::fromStdString(Path(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_dir;
    TSaveDialog m_dialog;
};

TEST(SaveDialogFilter, SplitsPairsOfNameAndPatterns)
{
    struct Case {
        const char* filter;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    // A trailing name without a pattern is dropped, an empty pattern keeps its entry, and an empty
    // string gives no entries. For example, "Pictures|*.jpg;*.bmp|Orphan" has three fields: the
    // first two pair up and "Orphan" is left over.
    const Case cases[] = {
        { "", {} },
        { kFilter, { { "JPEG-Format", "*.jpg" }, { "BMP-Format (Windows)", "*.bmp" } } },
        { "Pictures|*.jpg;*.bmp|Orphan", { { "Pictures", "*.jpg;*.bmp" } } },
        { "Empty pattern||All|*", { { "Empty pattern", "" }, { "All", "*" } } },
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const TFileFilter& f : TSaveDialog::ParseFilter(c.filter))
            got.emplace_back(f.name, f.patterns);
        EXPECT_EQ(got, c.entries) << c.filter;
    }
}

TEST_F(SaveDialogTest, ShowsItsSettings)
{
    // Index 2 preselects BMP, checked below as the current filter. The options are replaced
    // without ofEnableSizing, so the view must report a fixed size.
    m_dialog.SetFilterIndex(2);
    m_dialog.SetOptions({ ofOverwritePrompt }); // no sizing
    FileDialogView view;
    QStringList patterns;
    DialogScript script;
    // The callback records what the dialog shows and rejects it, so Execute returns false.
    script.OnFileDialog([&](QFileDialog* d) {
        view = ViewOf(d);
        patterns = d->nameFilters();
        d->reject();
    });
    EXPECT_FALSE(m_dialog.Execute());
    ASSERT_TRUE(script.Finished()) << script.Problem().toStdString();
    EXPECT_EQ(view.title, "Graphen speichern unter");
    // The names exactly as given, the patterns not repeated after them.
    EXPECT_EQ(view.filterNames, QStringList({ "JPEG-Format", "BMP-Format (Windows)" }));
    EXPECT_EQ(view.currentFilter, "BMP-Format (Windows)");
    // Qt's own filter list still carries each pattern in parentheses after its name.
    EXPECT_EQ(patterns, QStringList({ "JPEG-Format (*.jpg)", "BMP-Format (Windows) (*.bmp)" }));
    EXPECT_EQ(view.folder.toStdString(), Folder());
    EXPECT_TRUE(view.fixedSize);
}

TEST_F(SaveDialogTest, ReturnsTheNameAndTheEntryChosen)
{
    struct Case {
        bool follows; // ofExtensionFollowsFilter
        const char* filterName;
        const char* typed;
        const char* expectedFile;
        int expectedIndex;
    };
    // Without the option, the default extension is added only to a bare name. With it, a typed
    // suffix that names a format is replaced: "page.BMP" and "page.png" become page.jpg, while
    // "page.jpeg" stays and "week.12" only gains ".bmp". An empty filterName leaves entry 1 as
    // set.
    const Case cases[] = {
        { false, "JPEG-Format", "page.jpg", "page.jpg", 1 },
        // The default extension whatever the entry; an extension typed stays.
        { false, "BMP-Format (Windows)", "page", "page.jpg", 2 },
        { false, "JPEG-Format", "page.bmp", "page.bmp", 1 },
        { false, "BMP-Format (Windows)", "page.bmp", "page.bmp", 2 },
        { false, "", "plain", "plain.jpg", 1 }, // entry left as preselected
        // With the option the name ends in the entry's extension.
        { true, "BMP-Format (Windows)", "page", "page.bmp", 2 },
        { true, "BMP-Format (Windows)", "page.jpg", "page.bmp", 2 },
        { true, "JPEG-Format", "page.BMP", "page.jpg", 1 },
        { true, "JPEG-Format", "page.png", "page.jpg", 1 },
        { true, "JPEG-Format", "page.jpeg", "page.jpeg", 1 }, // the same format, spelt otherwise
        { true, "BMP-Format (Windows)", "page.bmp", "page.bmp", 2 },
        { true, "BMP-Format (Windows)", "week.12", "week.12.bmp", 2 }, // no format named: part of the name
        { true, "", "plain", "plain.jpg", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.follows ? " (extension follows)" : ""));
        // Options and index are set anew for each case, because Execute leaves the dialog holding
        // the previous case's result.
        TOpenOptions options { ofOverwritePrompt, ofPathMustExist };
        if (c.follows)
            options << ofExtensionFollowsFilter;
        m_dialog.SetOptions(options);
        m_dialog.SetFilterIndex(1);
        DialogScript script;
        script.SaveAs(c.typed, c.filterName);
        EXPECT_TRUE(m_dialog.Execute());
        ASSERT_TRUE(script.Finished()) << script.Problem().toStdString();
        EXPECT_EQ(m_dialog.FileName(), Path(c.expectedFile));
        EXPECT_EQ(m_dialog.FilterIndex(), c.expectedIndex);
    }
}

TEST_F(SaveDialogTest, OffersTheLastNameAgainAndCancelKeepsEverything)
{
    // The subfolder must exist, or ofPathMustExist would refuse the name.
    QDir(m_dir.path()).mkdir("scans");
    {
        DialogScript script;
        script.SaveAs("scans/first.bmp", "BMP-Format (Windows)");
        ASSERT_TRUE(m_dialog.Execute());
        ASSERT_TRUE(script.Finished()) << script.Problem().toStdString();
    }
    ASSERT_EQ(m_dialog.FileName(), Path("scans/first.bmp"));
    ASSERT_EQ(m_dialog.FilterIndex(), 2);

    // The second run must open on the last name, its folder and its entry. Rejecting it must leave
    // FileName and FilterIndex as the first run set them.
    FileDialogView view;
    DialogScript script;
    script.OnFileDialog([&](QFileDialog* d) {
        view = ViewOf(d);
        d->reject();
    });
    EXPECT_FALSE(m_dialog.Execute());
    ASSERT_TRUE(script.Finished()) << script.Problem().toStdString();
    EXPECT_EQ(view.typedName, "first.bmp");
    EXPECT_EQ(view.folder.toStdString(), Path("scans"));
    EXPECT_EQ(view.currentFilter, "BMP-Format (Windows)");
    EXPECT_EQ(m_dialog.FileName(), Path("scans/first.bmp"));
    EXPECT_EQ(m_dialog.FilterIndex(), 2);
}

TEST_F(SaveDialogTest, TheOverwriteQuestionNamesTheFileThatWillBeWritten)
{
    // "page.jpg" typed with the BMP entry becomes page.bmp, which exists.
    m_dialog.SetOptions({ ofOverwritePrompt, ofExtensionFollowsFilter });
    Touch("page.bmp");
    QString question;
    DialogScript script;
    // The question must name page.bmp, the file after the extension is rewritten, not the page.jpg
    // that was typed. It is answered Yes.
    script.SaveAs("page.jpg", "BMP-Format (Windows)").OnMessageBox([&](QMessageBox* box) {
        question = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(m_dialog.Execute());
    ASSERT_TRUE(script.Finished()) << script.Problem().toStdString();
    EXPECT_TRUE(question.contains("page.bmp")) << question.toStdString();
    EXPECT_EQ(m_dialog.FileName(), Path("page.bmp"));
    EXPECT_EQ(m_dialog.FilterIndex(), 2);
}

TEST_F(SaveDialogTest, AnsweringNoToTheOverwriteQuestionReturnsToTheDialog)
{
    Touch("old.jpg");
    QString question;
    DialogScript script;
    // Answering No keeps the file dialog open, so the second SaveAs types into the same dialog and
    // Execute still succeeds with the new name.
    script.SaveAs("old.jpg")
        .OnMessageBox([&](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::No)->click();
        })
        .SaveAs("new.jpg");
    EXPECT_TRUE(m_dialog.Execute());
    ASSERT_TRUE(script.Finished()) << script.Problem().toStdString();
    EXPECT_TRUE(question.contains("old.jpg")) << question.toStdString();
    EXPECT_EQ(m_dialog.FileName(), Path("new.jpg"));
}

TEST_F(SaveDialogTest, OverwriteAskedOnlyWithTheOption)
{
    Touch("old.jpg");
    {
        DialogScript script;
        script.SaveAs("old.jpg").Press(QMessageBox::Yes);
        EXPECT_TRUE(m_dialog.Execute());
        EXPECT_TRUE(script.Finished()) << script.Problem().toStdString();
    }
    m_dialog.SetOptions({ ofHideReadOnly });
    bool asked = false;
    // Finished is not checked for this script, since its message box step is expected never to
    // run.
    DialogScript script(1500);
    script.SaveAs("old.jpg").OnMessageBox([&](QMessageBox* box) {
        asked = true;
        box->reject();
    });
    EXPECT_TRUE(m_dialog.Execute());
    EXPECT_FALSE(asked);
    EXPECT_EQ(m_dialog.FileName(), Path("old.jpg"));
}

TEST_F(SaveDialogTest, AFolderThatDoesNotExistIsRefusedInTheDialog)
{
    QString warning;
    DialogScript script;
    // The warning is dismissed, then the still-open dialog is cancelled, so Execute returns false
    // and FileName stays empty.
    script.SaveAs("missing/x.jpg")
        .OnMessageBox([&](QMessageBox* box) {
            warning = box->text();
            box->accept();
        })
        .Cancel();
    EXPECT_FALSE(m_dialog.Execute());
    ASSERT_TRUE(script.Finished()) << script.Problem().toStdString();
    EXPECT_TRUE(warning.contains("does not exist")) << warning.toStdString();
    EXPECT_EQ(m_dialog.FileName(), "");

    // Without the option the name is the caller's to check.
    m_dialog.SetOptions({});
    DialogScript lenient;
    lenient.SaveAs("missing/x.jpg");
    EXPECT_TRUE(m_dialog.Execute());
    EXPECT_EQ(m_dialog.FileName(), Path("missing/x.jpg"));
}

} // namespace

int main(int argc, char** argv)
{
    // The QApplication exists before any test runs, since every dialog needs one; gtest reads the
    // arguments after Qt has taken its own.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
