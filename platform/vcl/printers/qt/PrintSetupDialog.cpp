/*
 * Builds a modal Qt dialog with printer, paper size and tray combo boxes from a plain list of
 * printers, and writes the confirmed selection back into a SetupChoice. One shared fill step
 * refills the paper and tray lists whenever the printer changes, carrying the current paper and
 * tray over where the new printer offers them. MediaLabel turns PWG paper names into readable
 * labels for the paper list.
 */
#include "platform/vcl/printers/qt/PrintSetupDialog.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cctype>

namespace qtprint {
namespace {

// Takes the bytes in the local 8-bit encoding and passes the size explicitly instead of stopping
// at a null.
QString Q(const AnsiString& text) { return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())); }

// A keyword in words: "by-pass-tray" -> "By pass tray", "tray-1" -> "Tray 1".
AnsiString Words(AnsiString keyword)
{
    for (char& c : keyword) {
        if (c == '-' || c == '_')
            c = ' ';
    }
    // An empty keyword is returned as it is, without indexing into it.
    if (!keyword.empty())
        keyword[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(keyword[0])));
    return keyword;
}

} // namespace

AnsiString MediaLabel(const AnsiString& pwgName)
{
    // class_name_WIDTHxHEIGHTunit
    size_t first = pwgName.find('_');
    size_t last = pwgName.rfind('_');
    // With no underscore, or only one, the name lacks the class_name_size shape and is shown
    // unchanged.
    if (first == AnsiString::npos || last == first)
        return pwgName;
    // For "iso_a4_210x297mm": first is 3 and last is 6, so name is "a4" and size is "210x297mm".
    AnsiString name = pwgName.substr(first + 1, last - first - 1);
    AnsiString size = pwgName.substr(last + 1);
    // A letter followed by a digit marks an ISO-style name, which is shown in upper case ("a4"
    // becomes "A4"). Other names such as "letter" go through Words, so "na_letter_8.5x11in"
    // becomes "Letter (8.5 x 11 in)".
    bool isoLike = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0]))
        && std::isdigit(static_cast<unsigned char>(name[1]));
    if (isoLike) {
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else {
        name = Words(name);
    }
    // The unit is the last two characters, taken only when something comes before them. A size
    // without mm or in, or without an "x", yields the bare name.
    AnsiString unit = size.size() > 2 ? size.substr(size.size() - 2) : AnsiString();
    if (unit == "mm" || unit == "in") {
        size = size.substr(0, size.size() - 2);
        size_t x = size.find('x');
        if (x != AnsiString::npos)
            return name + " (" + size.substr(0, x) + " x " + size.substr(x + 1) + " " + unit + ")";
    }
    return name;
}

bool RunPrintSetupDialog(const std::vector<SetupPrinter>& printers, SetupChoice& choice)
{
    // Without a widget application, or with no printers to list, the dialog is reported as
    // cancelled.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || printers.empty())
        return false;
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Printer Settings"));
    auto* form = new QFormLayout;
    auto* printerBox = new QComboBox;
    printerBox->setObjectName(QStringLiteral("printers"));
    auto* paperBox = new QComboBox;
    paperBox->setObjectName(QStringLiteral("paper"));
    auto* sourceBox = new QComboBox;
    sourceBox->setObjectName(QStringLiteral("source"));
    auto* sourceLabel = new QLabel(QStringLiteral("Paper &source:"));
    sourceLabel->setBuddy(sourceBox);
    form->addRow(QStringLiteral("&Printer:"), printerBox);
    form->addRow(QStringLiteral("Paper si&ze:"), paperBox);
    form->addRow(sourceLabel, sourceBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);

    for (const SetupPrinter& p : printers)
        printerBox->addItem(Q(p.label), Q(p.name));

    // The paper and tray lists follow the printer; what was chosen before is
    // kept where the printer offers it, else its default.
    auto fill = [&](int index, const AnsiString& media, const AnsiString& source) {
        const SetupPrinter& p = printers[static_cast<size_t>(index)];
        paperBox->clear();
        for (const AnsiString& m : p.media)
            paperBox->addItem(Q(MediaLabel(m)), Q(m));
        // An empty media means the printer's default. A remembered paper the printer lacks falls
        // back to that default, and if the default is not listed either, to the first entry.
        int paper = paperBox->findData(Q(media.empty() ? p.defaultMedia : media));
        if (paper < 0)
            paper = paperBox->findData(Q(p.defaultMedia));
        paperBox->setCurrentIndex(paper < 0 ? 0 : paper);
        sourceBox->clear();
        // "Automatic" carries empty data, the empty source that lets the printer choose; a
        // remembered tray this printer lacks lands on it.
        sourceBox->addItem(QStringLiteral("Automatic"), QString());
        for (const AnsiString& s : p.sources)
            sourceBox->addItem(Q(Words(s)), Q(s));
        int tray = sourceBox->findData(Q(source));
        sourceBox->setCurrentIndex(tray < 0 ? 0 : tray);
        // A printer without trays hides the whole row, label included.
        sourceBox->setVisible(!p.sources.empty());
        sourceLabel->setVisible(!p.sources.empty());
    };
    // A negative or too large index, such as the -1 sent when nothing matched, starts on the first
    // printer.
    int start = choice.printer >= 0 && choice.printer < static_cast<int>(printers.size()) ? choice.printer : 0;
    printerBox->setCurrentIndex(start);
    fill(start, choice.media, choice.source);
    // Passing the current paper and tray as the remembered ones keeps them across a printer switch
    // where the new printer offers them. The index guard skips the -1 that a cleared combo box
    // reports.
    QObject::connect(printerBox, &QComboBox::currentIndexChanged, &dialog, [&](int index) {
        if (index >= 0)
            fill(index, paperBox->currentData().toString().toStdString(), sourceBox->currentData().toString().toStdString());
    });

    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.printer = printerBox->currentIndex();
    const SetupPrinter& chosen = printers[static_cast<size_t>(choice.printer)];
    AnsiString media = paperBox->currentData().toString().toStdString();
    // The printer's own default stays "the default", so a change made at the
    // printer later is followed.
    choice.media = media == chosen.defaultMedia ? AnsiString() : media;
    // The "Automatic" entry gives an empty source, which leaves the choice of tray to the printer.
    choice.source = sourceBox->currentData().toString().toStdString();
    return true;
}

} // namespace qtprint
