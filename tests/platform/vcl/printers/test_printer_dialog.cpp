// "Printer Settings ...": a print setup dialog (printer, paper, tray, OK and
// Cancel), driven with Qt Test against a scripted print system; what is
// confirmed there becomes the printer object's printer and is kept.
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/printers/TPrinter.h"
#include "platform/vcl/printers/TPrinterSetupDialog.h"
#include "platform/vcl/printers/qt/PrintSetupDialog.h"
#include "tests/platform/vcl/printers/ScriptedSpooler.h"
#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs answer on the dialog once it is up; gives up (rejecting) after a few seconds.
void AnswerDialog(std::function<void(QDialog*)> answer)
{
    // Execute runs its own modal loop, so the answer must be scheduled before it. The timer checks
    // every 20 ms for the active modal dialog and stops looking after 250 ticks, about five
    // seconds.
    auto* poll = new QTimer;
    // Held through a shared_ptr because the lambda captures by value and is not mutable, so a
    // plain int could not be counted up.
    auto started = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, answer, started] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (++*started > 250) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        // Stopped before answering so the answer runs only once.
        poll->stop();
        poll->deleteLater();
        // Queued, so the answer runs from the dialog's event loop after this timeout handler has
        // returned.
        QMetaObject::invokeMethod(dialog, [dialog, answer] { answer(dialog); }, Qt::QueuedConnection);
    });
    poll->start(20);
}

// Finds a combo box by object name; the tests use "printers", "paper" and "source".
QComboBox* Box(QDialog* dialog, const char* name)
{
    return dialog->findChild<QComboBox*>(QString::fromLatin1(name));
}

QStringList Items(QComboBox* box)
{
    QStringList items;
    // A missing box gives an empty list instead of a crash.
    for (int i = 0; box && i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Picks an entry the way a user does: the box gets the focus, the keys move it.
void Pick(QComboBox* box, const QString& data)
{
    // ASSERT in a void helper only returns from Pick; the caller goes on.
    ASSERT_NE(box, nullptr);
    int target = box->findData(data);
    ASSERT_GE(target, 0) << data.toStdString();
    box->setFocus();
    // Moves one step per key press until the entry holding the data is current, as a user's arrow
    // keys would.
    while (box->currentIndex() < target)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > target)
        QTest::keyClick(box, Qt::Key_Up);
}

void Press(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(which), Qt::LeftButton);
}

// Each test installs a new global printer with a ScriptedSpooler. TearDown puts the previous
// printer back and deletes the test's one.
class SetupDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Clears the prefix directory once per suite, so nothing an earlier run left there is read
        // back.
        const char* prefix = std::getenv("VELMORA_PREFIX");
        std::filesystem::remove_all(prefix ? prefix : "/tmp/test_printer_dialog");
        // The last argument 0 sets HOME only if it is unset.
        setenv("HOME", "/tmp", 0);
        Application->Initialize();
    }
    void SetUp() override
    {
        previous = SetPrinter(NewPrinter());
    }
    void TearDown() override { delete SetPrinter(previous); }
    // spooler always points at the backend of the most recently made printer.
    TPrinter* NewPrinter()
    {
        auto* printer = new TPrinter;
        auto backend = std::make_unique<ScriptedSpooler>();
        spooler = backend.get();
        printer->SetBackend(std::move(backend));
        return printer;
    }
    TPrinter* previous { nullptr };
    ScriptedSpooler* spooler { nullptr };
};

} // namespace

// Entries are listed as name, state and the queue's location, with "PDF file" last. Trays are
// Automatic plus the queue's sources. The file printer hides trays. Only OK and Cancel appear, and
// no label mentions copies, range, file or collate.
TEST_F(SetupDialog, OffersPrintersPaperAndTraysAndKeepsTheChoice)
{
    QStringList printers, paper, trays, buttons, labels;
    bool trayShown = false, trayShownForFile = true;
    QStringList filePaper;
    AnswerDialog([&](QDialog* d) {
        printers = Items(Box(d, "printers"));
        paper = Items(Box(d, "paper"));
        trays = Items(Box(d, "source"));
        // isVisibleTo(d) asks whether the box shows as part of the dialog, whatever the dialog's
        // own state on screen.
        trayShown = Box(d, "source")->isVisibleTo(d);
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            buttons << b->text().remove('&');
        for (QLabel* l : d->findChildren<QLabel*>())
            labels << l->text().remove('&');
        // The PDF file printer: the common sheets, no trays.
        Pick(Box(d, "printers"), TPrinter::FilePrinterName);
        filePaper = Items(Box(d, "paper"));
        trayShownForFile = Box(d, "source")->isVisibleTo(d);
        // Then the lab printer, A4, the lower tray.
        Pick(Box(d, "printers"), "lab");
        Pick(Box(d, "paper"), "iso_a4_210x297mm");
        Pick(Box(d, "source"), "bottom");
        Press(d, QDialogButtonBox::Ok);
    });
    TPrinterSetupDialog dialog;
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(printers, (QStringList { "office (ready, Room 12)", "lab (ready, Room 12)", "PDF file" }));
    EXPECT_EQ(paper, (QStringList { "Letter (8.5 x 11 in)", "A4 (210 x 297 mm)" }));
    EXPECT_EQ(trays, (QStringList { "Automatic", "Top", "Bottom" }));
    EXPECT_TRUE(trayShown);
    EXPECT_FALSE(trayShownForFile);
    EXPECT_TRUE(filePaper.contains("A4 (210 x 297 mm)") && filePaper.contains("Letter (8.5 x 11 in)"))
        << filePaper.join(", ").toStdString();
    // A setup dialog, not a print dialog.
    EXPECT_EQ(buttons, (QStringList { "OK", "Cancel" }));
    for (const QString& l : labels) {
        EXPECT_FALSE(l.contains("copies", Qt::CaseInsensitive) || l.contains("range", Qt::CaseInsensitive)
            || l.contains("file", Qt::CaseInsensitive) || l.contains("collate", Qt::CaseInsensitive))
            << l.toStdString();
    }

    TPrinterDestination chosen = Printer()->Destination();
    EXPECT_EQ(chosen.kind, TPrinterDestination::Kind::Spooler);
    EXPECT_EQ(chosen.name, "lab");
    EXPECT_EQ(chosen.media, "iso_a4_210x297mm");
    EXPECT_EQ(chosen.source, "bottom");

    // Kept for the next start.
    std::unique_ptr<TPrinter> next(NewPrinter());
    TPrinterDestination kept = next->Destination();
    EXPECT_EQ(kept.name, "lab");
    EXPECT_EQ(kept.media, "iso_a4_210x297mm");
    EXPECT_EQ(kept.source, "bottom");
}

// The dialog opens on the printer, paper and tray already set. Cancel returns false and leaves the
// destination on "lab".
TEST_F(SetupDialog, OpensOnTheCurrentChoiceAndCancelChangesNothing)
{
    Printer()->SetDestination({ TPrinterDestination::Kind::Spooler, "lab", "iso_a4_210x297mm", "top" });
    QString shownPrinter, shownPaper, shownTray;
    AnswerDialog([&](QDialog* d) {
        shownPrinter = Box(d, "printers")->currentData().toString();
        shownPaper = Box(d, "paper")->currentData().toString();
        shownTray = Box(d, "source")->currentData().toString();
        Pick(Box(d, "printers"), "office");
        Press(d, QDialogButtonBox::Cancel);
    });
    TPrinterSetupDialog dialog;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(shownPrinter, "lab");
    EXPECT_EQ(shownPaper, "iso_a4_210x297mm");
    EXPECT_EQ(shownTray, "top");
    EXPECT_EQ(Printer()->Destination().name, "lab");
}

// Picking the queue's own default paper stores an empty media, so the queue's default is followed.
// A kept queue that no longer exists gives way to the default queue, office.
TEST_F(SetupDialog, TheQueuesDefaultPaperStaysTheDefaultAndAVanishedPrinterIsForgotten)
{
    AnswerDialog([&](QDialog* d) {
        Pick(Box(d, "printers"), "office");
        Pick(Box(d, "paper"), "na_letter_8.5x11in"); // the queue's own default
        Press(d, QDialogButtonBox::Ok);
    });
    TPrinterSetupDialog dialog;
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(Printer()->Destination().name, "office");
    EXPECT_EQ(Printer()->Destination().media, "") << "follows the queue's default";

    // A kept printer that is gone at the next start: the print system's default serves.
    Printer()->SetDestination({ TPrinterDestination::Kind::Spooler, "annex", "", "" });
    Printer()->SaveDestination();
    std::unique_ptr<TPrinter> next(NewPrinter());
    EXPECT_EQ(next->Destination().name, "office");
}

// PWG names read as class_name_size. The name is capitalised with hyphens as spaces, and the size
// is given with " x " and its unit. A name without that shape is returned unchanged.
TEST(MediaLabel, NamesSizesAsPeopleDo)
{
    struct Case { const char* pwg; const char* label; };
    const Case cases[] = {
        { "iso_a4_210x297mm", "A4 (210 x 297 mm)" },
        { "na_letter_8.5x11in", "Letter (8.5 x 11 in)" },
        { "na_number-10_4.125x9.5in", "Number 10 (4.125 x 9.5 in)" },
        { "jis_b5_182x257mm", "B5 (182 x 257 mm)" },
        { "custom", "custom" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qtprint::MediaLabel(c.pwg), c.label);
}
