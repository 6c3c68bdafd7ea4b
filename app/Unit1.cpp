/*
 * Builds and runs the copier's main window. The constructor lays out the controls, draws their
 * pictures and creates the scanner, settings store, browser, print and timer components through
 * the replaceable Form1Parts factories. The copy button runs CopySequence, which scans each page
 * with BeginScan and then AwaitScan, which pumps messages until the scanner's ready callback, an
 * abandon or an error ends the wait. The scale lives in FScale and is kept in step with the
 * display, the track bar and the settings store, while the busy state disables the groups during a
 * scan.
 */
#include "app/Unit1.h"
#include "app/Pictures.h"
#include "components/display/TVelDigianz.h"
#include "components/html/TVelHTML.h"
#include "components/registry/TVelReg.h"
#include "components/status/TVelStatus.h"
#include "platform/rtl/SysUtils.h"
#include "platform/twain/dsm/DsmHooks.h"
#include "platform/vcl/dialogs/TSaveDialog.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/forms/TScreen.h"
#include "platform/vcl/printers/TPrinter.h"
#include "platform/vcl/printers/TPrinterSetupDialog.h"
#include "platform/win/core/Messages.h"
#include "platform/win/shell/ShellAPI.h"
#include "print/TPrintDIB.h"
#include "twain/TTwainScanner.h"
#include <algorithm>
#include <exception>
#include <filesystem>
#include <unistd.h>

AnsiString CopierName = "Velmora Copier";
// Cleared by BeginScan, set by the scanner's ready callback and polled by AwaitScan after every
// message.
bool ScanReadyFlag = false;
bool ClosingFlag = false;
// Refreshed once a second by Timer1 from the printer's Printing state.
bool PrintingFlag = false;
// The destructor clears this only when it still points at the form being destroyed.
TForm1* Form1 = nullptr;

// The factories for normal running. The constructor reads the global Form1Parts, so any other
// parts must be in place before a TForm1 is built.
TForm1Parts TForm1Parts::Real()
{
    TForm1Parts parts;
    parts.MakeScanner = [](TComponent* owner) { return new TTwainScanner(owner); };
    parts.MakeDisplay = [](TComponent* owner) { return new TVelDigianz(owner); };
    parts.MakeRegistry = [](TComponent* owner) { return new TVelReg(owner); };
    parts.MakeHtml = [](TComponent* owner) { return new TVelHTML(owner); };
    parts.MakePrintDIB = [](TComponent* owner) { return new TPrintDIB(owner); };
    return parts;
}

TForm1Parts Form1Parts = TForm1Parts::Real();

// Gives what() for a std::exception and an empty text for any other thrown type, which ShortError
// turns into a fixed message.
AnsiString ErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return {};
}

// Tries the installed documentation beside the program's folder, then a doc folder next to the
// executable, then a path fixed at build time; the first that exists becomes a canonical file URL.
// An unreadable executable path or no existing candidate gives a fixed system path.
AnsiString DocumentationUrl()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::vector<fs::path> candidates;
    if (!ec) {
        candidates.push_back(exe.parent_path() / "../share/doc/velmora-copier/index.html");
        candidates.push_back(exe.parent_path() / "doc/index.html");
    }
#ifdef VEL_SOURCE_DOC
    candidates.push_back(VEL_SOURCE_DOC);
#endif
    for (const fs::path& p : candidates)
        if (fs::exists(p, ec))
            return "file://" + fs::weakly_canonical(p, ec).string();
    return "file:///usr/share/doc/velmora-copier/index.html";
}

namespace {

// The owner frees the control with itself; bounds are set before the parent so the control first
// appears at its place.
template<typename T>
T* make(TComponent* owner, TWinControl* parent, int left, int top, int width, int height)
{
    T* control = new T(owner);
    control->SetBounds(left, top, width, height);
    control->SetParent(parent);
    return control;
}

TFont fontOf(const char* name, int height, uint8_t style = 0, TColor color = clWindowText)
{
    TFont font;
    font.Name = name;
    font.Height = height;
    font.Style = style;
    font.Color = color;
    return font;
}

constexpr TColor LightBlue = RGB(102, 205, 255);

// An error's short form for the status line: its first line.
AnsiString ShortError(std::exception_ptr error)
{
    AnsiString text = ErrorText(error);
    text = text.substr(0, text.find_first_of("\r\n"));
    return text.empty() ? AnsiString("The copy failed") : text;
}

// The status line has the bar's empty left part, up to "Visit our website :";
// longer texts lose their middle (the whole text is the line's tooltip).
AnsiString fitStatusLine(const AnsiString& text)
{
    constexpr size_t kRoom = 64;
    if (text.size() <= kRoom)
        return text;
    size_t head = (kRoom - 3) / 2;
    return text.substr(0, head) + "..." + text.substr(text.size() - (kRoom - 3 - head));
}

}

TForm1::TForm1(TComponent* owner)
    : TForm(owner)
{
    SetName("Form1");
    SetCaption("Velmora Copier 1.2");
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu | biMinimize);
    SetPosition(poScreenCenter);
    SetClientSize(611, 434);
    SetFont(fontOf("MS Sans Serif", -11));
    OnShow = [this](TObject* s) { FormShow(s); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnKeyDown = [this](TObject* s, unsigned short& key, unsigned shift) { FormKeyDown(s, key, shift); };

    // The controls must exist before CreatePictures, which draws into their images and button
    // glyphs.
    CreateControls();
    CreatePictures();

    TWAIN1 = Form1Parts.MakeScanner(this);
    TWAIN1->SetName("TWAIN1");
    // Only a starting value: BeginScan sets ShowUI again before each scan.
    TWAIN1->SetShowUI(true);
    TWAIN1->OnScanReady = [this](TObject* s) { TWAIN1ScanReady(s); };
    SaveDialog1 = new TSaveDialog(this);
    // The file's extension always names the format written.
    SaveDialog1->SetOptions({ ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing, ofExtensionFollowsFilter });
    PrinterSetupDialog1 = new TPrinterSetupDialog(this);
    VelReg1 = Form1Parts.MakeRegistry(this);
    VelReg1->SetProgrammname("Velmora Copier");
    VelHTML1 = Form1Parts.MakeHtml(this);
    PrintDIB1 = Form1Parts.MakePrintDIB(this);
    Timer1 = new TTimer(this);
    Timer1->SetInterval(1000);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    // Fires every 1000 ms, keeping PrintingFlag current.
    Timer1->SetEnabled(true);

    // The scanner tells how far it has read the page from its reading
    // thread: keep the figure and wake the waiting loop, which shows it.
    SetScanProgressHook([this](int percent) {
        // Called from another thread, so only the figure is stored; the posted WM_NULL wakes
        // WaitMessage in AwaitScan, which shows the new figure.
        FScanPercent = percent;
        PostMessage(nullptr, WM_NULL, 0, 0);
    });
}

TForm1::~TForm1()
{
    // Removed first so a late progress report cannot write into a form being destroyed.
    SetScanProgressHook(nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateControls()
{
    // The black strip on the left with the program's caption and icon.
    Panel4 = make<TPanel>(this, this, 0, 0, 57, 417);
    Panel4->SetColor(clBlack);
    Panel4->SetBevelOuter(bvNone);
    dxfLabel2 = make<TdxfLabel>(this, Panel4, 4, 64, 49, 345);
    dxfLabel2->SetCaption("Velmora Copier 1.2");
    dxfLabel2->SetFont(fontOf("Arial Black", -27, fsBold, LightBlue));
    Image1 = make<TImage>(this, Panel4, 12, 12, 32, 32);

    GroupBox2 = make<TGroupBox>(this, this, 64, 0, 265, 217);
    GroupBox2->SetCaption("Preview : ");
    Image4 = make<TImage>(this, GroupBox2, 8, 20, 32, 32);
    // The placeholders lie below the visible part of the group: never seen.
    Image9 = make<TImage>(this, GroupBox2, 8, 240, 32, 50);
    Image10 = make<TImage>(this, GroupBox2, 48, 240, 32, 50);
    Panel7 = make<TPanel>(this, GroupBox2, 48, 16, 209, 193);
    Panel7->SetBevelOuter(bvNone);
    // Placed 24 pixels above the panel so its top strip lies outside it; the page is chosen in
    // code by the two mode handlers.
    PageControl1 = make<TPageControl>(this, Panel7, 8, -24, 201, 217);

    TabSheet1 = make<TTabSheet>(this, PageControl1, 0, 0, 193, 189);
    TabSheet1->SetCaption("1 -> 1");
    Panel1 = make<TPanel>(this, TabSheet1, 48, 32, 97, 121);
    Panel1->SetColor(LightBlue);
    Panel2 = make<TPanel>(this, Panel1, 8, 8, 82, 106);
    Panel2->SetColor(clWhite);
    Panel2->SetBevelOuter(bvLowered);
    Image2 = make<TImage>(this, Panel2, 1, 1, 80, 104);
    Image2->SetStretch(true);
    CheckBox5 = make<TCheckBox>(this, TabSheet1, 8, 164, 89, 17);
    CheckBox5->SetCaption("&Scan Page 1");
    CheckBox5->SetChecked(true);
    CheckBox6 = make<TCheckBox>(this, TabSheet1, 100, 164, 89, 17);
    CheckBox6->SetCaption("&Print Page 1");
    CheckBox6->SetChecked(true);

    TabSheet2 = make<TTabSheet>(this, PageControl1, 0, 0, 193, 189);
    TabSheet2->SetCaption("2 -> 1");
    Panel5 = make<TPanel>(this, TabSheet2, 5, 32, 183, 121);
    Panel5->SetColor(LightBlue);
    Panel6 = make<TPanel>(this, Panel5, 8, 8, 167, 106);
    Panel6->SetColor(clWhite);
    Panel6->SetBevelOuter(bvLowered);
    Image5 = make<TImage>(this, Panel6, 1, 1, 80, 104);
    Image5->SetStretch(true);
    Image6 = make<TImage>(this, Panel6, 82, 1, 81, 104);
    Image6->SetStretch(true);
    CheckBox2 = make<TCheckBox>(this, TabSheet2, 4, 156, 89, 17);
    CheckBox2->SetCaption("&Scan Page 1");
    CheckBox2->SetChecked(true);
    CheckBox3 = make<TCheckBox>(this, TabSheet2, 100, 156, 89, 17);
    CheckBox3->SetCaption("Scan Page &2");
    CheckBox3->SetChecked(true);
    CheckBox4 = make<TCheckBox>(this, TabSheet2, 4, 172, 185, 17);
    CheckBox4->SetCaption("&Print Page (1+2)");
    CheckBox4->SetChecked(true);

    // A third page with no caption or controls; CopySequence does nothing for a page index other
    // than 0 and 1.
    TabSheet3 = make<TTabSheet>(this, PageControl1, 0, 0, 193, 189);
    PageControl1->SetActivePageIndex(0);

    GroupBox1 = make<TGroupBox>(this, this, 336, 0, 265, 193);
    GroupBox1->SetCaption("Scale : ");
    Panel3 = make<TPanel>(this, GroupBox1, 16, 16, 240, 81);
    Panel3->SetColor(clBlack);
    Panel3->SetBevelOuter(bvLowered);
    Panel3->OnResize = [this](TObject* s) { Panel3Resize(s); };
    VelDigianz1 = Form1Parts.MakeDisplay(this);
    VelDigianz1->SetName("VelDigianz1");
    VelDigianz1->SetBounds(6, 4, 230, 71);
    VelDigianz1->SetParent(Panel3);
    VelDigianz1->SetFBuchstabenanzahl(4);
    VelDigianz1->SetMatrixgroesse(80);
    VelDigianz1->SetFBuchstabenabstandkaestchen(1);
    VelDigianz1->SetHGrund(RGB(128, 128, 128));
    VelDigianz1->SetV1Grund(RGB(0, 64, 0));
    VelDigianz1->SetV2Grund(RGB(0, 255, 0));
    VelDigianz1->SetFText("100%");
    VelDigianz1->SetAccessibleName("Scale 100 percent");
    TrackBar1 = make<TTrackBar>(this, GroupBox1, 8, 99, 249, 25);
    // FormShow moves the bar to the restored FScale, so the starting position 1 is never kept.
    TrackBar1->SetRange(0, 200);
    TrackBar1->SetPosition(1);
    TrackBar1->SetFrequency(1);
    TrackBar1->SetTickStyle(tsNone);
    TrackBar1->OnChange = [this](TObject* s) { TrackBar1Change(s); };
    BitBtn2 = make<TBitBtn>(this, GroupBox1, 16, 128, 113, 57);
    BitBtn2->OnClick = [this](TObject* s) { BitBtn2Click(s); };
    BitBtn1 = make<TBitBtn>(this, GroupBox1, 136, 128, 113, 57);
    BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };

    GroupBox3 = make<TGroupBox>(this, this, 336, 208, 265, 193);
    GroupBox3->SetCaption("Scanner Settings : ");
    Image3 = make<TImage>(this, GroupBox3, 16, 24, 57, 57);
    RadioButton1 = make<TRadioButton>(this, GroupBox3, 88, 16, 17, 33);
    RadioButton1->SetChecked(true);
    RadioButton1->OnClick = [this](TObject* s) { RadioButton1Click(s); };
    Image7 = make<TImage>(this, GroupBox3, 104, 16, 57, 33);
    Image7->SetHint("copy one page to another");
    Image7->SetShowHint(true);
    // The mode picture runs the same handler as its radio button, so clicking either chooses the
    // mode.
    Image7->OnClick = [this](TObject* s) { RadioButton1Click(s); };
    RadioButton2 = make<TRadioButton>(this, GroupBox3, 168, 16, 17, 33);
    RadioButton2->OnClick = [this](TObject* s) { RadioButton2Click(s); };
    Image8 = make<TImage>(this, GroupBox3, 184, 16, 73, 33);
    Image8->SetHint("copy two pages on a single one");
    Image8->SetShowHint(true);
    Image8->OnClick = [this](TObject* s) { RadioButton2Click(s); };
    // Ticked, each scan shows the scanner's own dialog first; kept across starts.
    CheckBox7 = make<TCheckBox>(this, GroupBox3, 88, 72, 153, 17);
    CheckBox7->SetName("CheckBox7");
    CheckBox7->SetCaption("&Display Scanner GUI");
    // Each change of the tick is written to the settings store; FormShow detaches this handler
    // while it restores the stored tick.
    CheckBox7->OnClick = [this](TObject*) { VelReg1->PushCheckBox("Display Scanner GUI", CheckBox7); };
    CheckBox1 = make<TCheckBox>(this, GroupBox3, 88, 96, 161, 17);
    CheckBox1->SetCaption("Sa&ve Copy to (Image) File");
    Button2 = make<TButton>(this, GroupBox3, 88, 120, 161, 25);
    Button2->SetCaption("&TWAIN Source ...");
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
    Button5 = make<TButton>(this, GroupBox3, 88, 152, 161, 25);
    Button5->SetCaption("Printer Settings ...");
    Button5->OnClick = [this](TObject* s) { Button5Click(s); };

    GroupBox4 = make<TGroupBox>(this, this, 64, 232, 265, 97);
    GroupBox4->SetCaption("Printer Settings : ");
    Image11 = make<TImage>(this, GroupBox4, 16, 24, 32, 32);
    Image12 = make<TImage>(this, GroupBox4, 76, 22, 16, 22);
    Image13 = make<TImage>(this, GroupBox4, 160, 26, 22, 16);
    Image14 = make<TImage>(this, GroupBox4, 16, 60, 32, 24);
    RadioButton3 = make<TRadioButton>(this, GroupBox4, 96, 24, 57, 17);
    RadioButton3->SetCaption("P&ortrait");
    RadioButton3->SetChecked(true);
    RadioButton4 = make<TRadioButton>(this, GroupBox4, 184, 24, 73, 17);
    RadioButton4->SetCaption("&Landscape");
    Label1 = make<TLabel>(this, GroupBox4, 96, 68, 97, 13);
    Label1->SetCaption("Number of &Copies :");
    CSpinEdit1 = make<TCSpinEdit>(this, GroupBox4, 200, 64, 49, 22);
    CSpinEdit1->SetRange(1, 200);
    CSpinEdit1->SetValue(1);
    Label1->SetFocusControl(CSpinEdit1);

    BitBtn3 = make<TBitBtn>(this, this, 64, 344, 185, 57);
    // As the default button, Enter presses COPY.
    BitBtn3->SetDefault(true);
    BitBtn3->OnClick = [this](TObject* s) { BitBtn3Click(s); };
    BitBtn4 = make<TBitBtn>(this, this, 256, 344, 73, 57);
    BitBtn4->OnClick = [this](TObject* s) { BitBtn4Click(s); };

    VelStatus1 = make<TVelStatus>(this, this, 0, 409, 611, 25);
    Label5 = make<TLabel>(this, VelStatus1, 400, 8, 85, 13);
    Label5->SetCaption("Visit our website :");
    Label4 = make<TLabel>(this, VelStatus1, 488, 8, 110, 13);
    Label4->SetCaption("Documentation");
    Label4->SetFont(fontOf("Tahoma", -11, fsUnderline, clBlue));
    Label4->SetCursor(crHandPoint);
    Label4->OnClick = [this](TObject* s) { Label4Click(s); };
    // The status line, in the empty part of the bar left of the link.
    Label6 = make<TLabel>(this, VelStatus1, 8, 8, 385, 13);
    Label6->SetName("Label6");
    Label6->SetShowHint(true);
    Label6->OnClick = [this](TObject* s) { Label6Click(s); };

    DescribeControls();
}

// What screen readers say, the tooltips, and the keyboard: Tab goes down the
// left column, then down the right one, then the links, COPY and exit last.
void TForm1::DescribeControls()
{
    // A null hint leaves the control's tooltip untouched; an empty name or description is still
    // set.
    auto describe = [](TControl* control, const char* name, const char* description, const char* hint) {
        control->SetAccessibleName(name);
        control->SetAccessibleDescription(description);
        if (hint) {
            control->SetHint(hint);
            control->SetShowHint(true);
        }
    };
    describe(BitBtn3, "Copy", "Scan the page and print it, or save it when that is ticked", "Copy (Enter)");
    describe(BitBtn4, "Quit", "End the copier", "Quit");
    describe(BitBtn2, "Decrease scale", "One percent smaller; hold to repeat", "Decrease scale (-)");
    describe(BitBtn1, "Increase scale", "One percent larger; hold to repeat", "Increase scale (+)");
    describe(TrackBar1, "Scale", "The scale of the copy in percent of the printable area", nullptr);
    describe(RadioButton1, "One page to one sheet", "Copy one page to another", nullptr);
    describe(RadioButton2, "Two pages on one sheet", "Copy two pages on a single one", nullptr);
    describe(Image7, "One page to one sheet", "", nullptr);
    describe(Image8, "Two pages on one sheet", "", nullptr);
    describe(Image2, "Preview of the page", "", nullptr);
    describe(Image5, "Preview of page 1", "", nullptr);
    describe(Image6, "Preview of page 2", "", nullptr);
    describe(Label4, "Visit our website : Documentation", "Opens the documentation", nullptr);
    describe(Label6, "", "What the copier is doing or has just done", nullptr);
    BitBtn1->SetAutoRepeat(true);
    BitBtn2->SetAutoRepeat(true);
    Label4->SetTabStop(true);

    int order = 0;
    const std::initializer_list<TControl*> columns { Panel4, GroupBox2, GroupBox4, GroupBox1, GroupBox3, VelStatus1,
        BitBtn3, BitBtn4 };
    // The eight containers and buttons get tab orders 0 to 7 in the listed order.
    for (TControl* column : columns)
        column->SetTabOrder(order++);
    // Inside the status bar the status line (a link once a copy is saved)
    // comes before the web site.
    Label6->SetTabOrder(0);
    Label5->SetTabOrder(1);
    Label4->SetTabOrder(2);
}

void TForm1::CreatePictures()
{
    DrawProgramIcon(*Image1->Picture());
    DrawPreviewIcon(*Image4->Picture());
    // Hidden placeholder pictures; ResetPreview copies them into the visible previews.
    DrawPlaceholder(*Image9->Picture(), 1);
    DrawPlaceholder(*Image10->Picture(), 2);
    DrawScannerIcon(*Image3->Picture());
    DrawModePicture(*Image7->Picture(), 1);
    DrawModePicture(*Image8->Picture(), 2);
    DrawPrinterIcon(*Image11->Picture());
    DrawOrientationIcon(*Image12->Picture(), false);
    DrawOrientationIcon(*Image13->Picture(), true);
    DrawCopiesIcon(*Image14->Picture());
    DrawMinusGlyph(*BitBtn2->Glyph());
    DrawPlusGlyph(*BitBtn1->Glyph());
    DrawCopyGlyph(*BitBtn3->Glyph());
    DrawDoorGlyph(*BitBtn4->Glyph());
    // The pictures were drawn after the buttons took their glyphs: hand them on.
    BitBtn1->SetGlyph(*BitBtn1->Glyph());
    BitBtn2->SetGlyph(*BitBtn2->Glyph());
    BitBtn3->SetGlyph(*BitBtn3->Glyph());
    BitBtn4->SetGlyph(*BitBtn4->Glyph());
}

// Pads to at least three digits: 5 gives "005%", 42 gives "042%", 150 gives "150%"; four digits
// stay as they are.
AnsiString TForm1::ScaleText(int scale)
{
    AnsiString text = IntToStr(scale);
    if (text.size() < 2)
        text = "0" + text;
    if (text.size() < 3)
        text = "0" + text;
    return text + "%";
}

// --- showing, painting, closing ---------------------------------------------

void TForm1::FormShow(TObject*)
{
    // A scanner manager that cannot be opened is reported, but the scale is
    // still restored so the display and FScale agree.
    try {
        TWAIN1->InitTWAIN();
    } catch (...) {
        Application->HandleException(this);
    }
    AnsiString stored;
    try {
        stored = VelReg1->Pop("Scale");
    } catch (...) {
        // A stored value that cannot be read counts as nothing stored.
        Application->HandleException(this);
        stored.clear();
    }
    // An empty or non-numeric stored value keeps 100; the clamp turns 0 into 1 and 900 into 500.
    int32_t scale = 100;
    int32_t read = 0;
    if (TryStrToInt(stored, read))
        scale = read;
    FScale = std::clamp(scale, 1, 500);
    // Showing the stored state stores nothing.
    auto storeTick = std::move(CheckBox7->OnClick);
    try {
        CheckBox7->SetChecked(VelReg1->PopCheckBox("Display Scanner GUI", false));
    } catch (...) {
        Application->HandleException(this);
    }
    CheckBox7->OnClick = std::move(storeTick);
    // The display is set first, then the track bar under FMovingTrackBar, so restoring the scale
    // stores nothing.
    DisplayScale();
    MoveTrackBar();
    ResetPreview();
    VelDigianz1->Repaint();
}

void TForm1::FormPaint(TObject*)
{
    VelDigianz1->Repaint();
}

void TForm1::Panel3Resize(TObject*)
{
    VelDigianz1->Repaint();
}

void TForm1::FormCloseQuery(TObject*, bool&)
{
    // canClose is left as it is, so the window still closes; abandoning lets a waiting AwaitScan
    // end its loop.
    ClosingFlag = true;
    AbandonScan();
}

void TForm1::FormKeyDown(TObject*, unsigned short& key, unsigned)
{
    // Esc ends a stack after the page being scanned; pressed again, or
    // for a single page, it stops the scan at once.
    if (key == VK_ESCAPE && FStackRunning && !FStackStopping) {
        StopStack();
        // Setting key to 0 keeps the form and the focused control from handling Esc again.
        key = 0;
        return;
    }
    if (key == VK_ESCAPE && FWaiting) {
        AbandonScan();
        key = 0;
        return;
    }
    // "+" and "-" (also on the keypad) step the scale as the buttons do,
    // except where they are typed: in the spin edit.
    const bool plus = key == VK_ADD || key == VK_OEM_PLUS;
    const bool minus = key == VK_SUBTRACT || key == VK_OEM_MINUS;
    if (!plus && !minus)
        return;
    TBitBtn* button = plus ? BitBtn1 : BitBtn2;
    // A focused spin edit keeps the keys for typing; a button that cannot take the focus, as when
    // EnterBusy has disabled its group, makes the key do nothing.
    if (CSpinEdit1->Focused() || !button->CanFocus())
        return;
    key = 0;
    if (plus)
        BitBtn1Click(button);
    else
        BitBtn2Click(button);
}

void TForm1::BitBtn4Click(TObject*)
{
    // A waiting scan is stopped before the application ends; AwaitScan also ends its loop once
    // Terminated is set.
    AbandonScan();
    Application->Terminate();
}

void TForm1::Timer1Timer(TObject*)
{
    PrintingFlag = Printer()->Printing();
}

void TForm1::TWAIN1ScanReady(TObject*)
{
    // Only the flag is set here; the rest of the copy goes on inside AwaitScan.
    ScanReadyFlag = true;
}

// --- scale ------------------------------------------------------------------

void TForm1::StoreScale()
{
    VelReg1->Push("Scale", IntToStr(FScale));
}

void TForm1::DisplayScale()
{
    VelDigianz1->SetFText(ScaleText(FScale));
    VelDigianz1->SetAccessibleName("Scale " + IntToStr(FScale) + " percent");
}

void TForm1::MoveTrackBar()
{
    // A position set by the program is not the user's choice: it must not
    // run the track bar's storing path, also when the track bar has the focus
    // (the "+" and "-" keys step the scale wherever the focus is).
    FMovingTrackBar = true;
    try {
        TrackBar1->SetPosition(FScale);
    } catch (...) {
        // The flag is cleared on failure too, so later user moves are stored again, and the error
        // goes on to the caller.
        FMovingTrackBar = false;
        throw;
    }
    FMovingTrackBar = false;
}

void TForm1::ShowScale()
{
    // The display first, then the store, then the track bar, whose change under FMovingTrackBar is
    // not stored a second time.
    DisplayScale();
    StoreScale();
    MoveTrackBar();
}

void TForm1::BitBtn1Click(TObject*)
{
    // The buttons stop at 200 even though a restored scale may be up to 500; at the limit the
    // scale is still shown and stored unchanged.
    if (FScale < 200)
        ++FScale;
    ShowScale();
}

void TForm1::BitBtn2Click(TObject*)
{
    if (FScale > 1)
        --FScale;
    ShowScale();
}

void TForm1::TrackBar1Change(TObject*)
{
    // Only a move of the focused track bar is the user's choice; a position set under
    // FMovingTrackBar is ignored.
    if (!TrackBar1->Focused() || FMovingTrackBar)
        return;
    FScale = TrackBar1->Position();
    DisplayScale();
    StoreScale();
}

// --- modes ------------------------------------------------------------------

void TForm1::RadioButton1Click(TObject*)
{
    // One page to one sheet goes with portrait and allows saving to a file.
    PageControl1->SetActivePageIndex(0);
    RadioButton1->SetChecked(true);
    RadioButton3->SetChecked(true);
    CheckBox1->SetEnabled(true);
    ResetPreview();
}

void TForm1::RadioButton2Click(TObject*)
{
    PageControl1->SetActivePageIndex(1);
    RadioButton2->SetChecked(true);
    RadioButton4->SetChecked(true);
    // Two pages on one sheet goes with landscape; saving is unticked and disabled, so this mode
    // always prints.
    CheckBox1->SetChecked(false);
    CheckBox1->SetEnabled(false);
    ResetPreview();
}

void TForm1::Button2Click(TObject*)
{
    TWAIN1->SelectDataSource();
}

void TForm1::Button5Click(TObject*)
{
    PrinterSetupDialog1->Execute();
}

void TForm1::Label4Click(TObject*)
{
    VelHTML1->CallExternUrl(DocumentationUrl());
}

void TForm1::Label6Click(TObject*)
{
    // The status line opens a folder only when ShowStatus was given one.
    if (!FStatusFolder.empty())
        ShellExecute(nullptr, "open", FStatusFolder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::ShowStatus(const AnsiString& text, const AnsiString& folder)
{
    // The full text is kept and becomes the tooltip; the caption shows the shortened form.
    FStatusText = text;
    FStatusFolder = folder;
    Label6->SetCaption(fitStatusLine(text));
    Label6->SetHint(text);
    // A line that opens a folder looks and points like the link beside it.
    TFont font = Font();
    if (!folder.empty()) {
        font.Style = fsUnderline;
        font.Color = clBlue;
    }
    Label6->SetFont(font);
    Label6->SetCursor(folder.empty() ? crDefault : crHandPoint);
    Label6->SetTabStop(!folder.empty());
}

void TForm1::ShowScanStatus(int page, int percent)
{
    // A percent of -1 means none reported yet; page 2 at 40 outside a stack reads "Scanning page 2
    // ... 40 % ... Esc stops".
    AnsiString text = "Scanning page " + IntToStr(page) + " ...";
    if (percent >= 0)
        text += " " + IntToStr(percent) + " % ...";
    if (!FStackRunning)
        ShowStatus(text + " Esc stops");
    else
        ShowStatus(text + (FStackStopping ? " The copy ends after this page" : " Esc stops after this page"));
}

// --- busy state and previews ----------------------------------------------

void TForm1::EnterBusy()
{
    // The copy and quit buttons stay enabled: a second copy press is refused by FCopyRunning, and
    // quit must still end a scan.
    GroupBox1->SetEnabled(false);
    GroupBox2->SetEnabled(false);
    GroupBox3->SetEnabled(false);
    GroupBox4->SetEnabled(false);
    Button2->SetEnabled(false);
    Button5->SetEnabled(false);
    Screen->SetCursor(crAppStart);
}

void TForm1::LeaveBusy()
{
    GroupBox1->SetEnabled(true);
    GroupBox2->SetEnabled(true);
    GroupBox3->SetEnabled(true);
    GroupBox4->SetEnabled(true);
    Button2->SetEnabled(true);
    Button5->SetEnabled(true);
    Screen->SetCursor(crDefault);
}

void TForm1::ResetPreview()
{
    // Both one-page and two-page previews go back to the placeholders, and every scan and print
    // box is ticked again.
    Image2->Picture()->Assign(*Image9->Picture());
    Image5->Picture()->Assign(*Image9->Picture());
    Image6->Picture()->Assign(*Image10->Picture());
    CheckBox2->SetChecked(true);
    CheckBox3->SetChecked(true);
    CheckBox4->SetChecked(true);
    CheckBox5->SetChecked(true);
    CheckBox6->SetChecked(true);
}

// --- the copy workflow -------------------------------------------------------

void TForm1::AbandonScan()
{
    // Nothing to stop unless a scan is being waited for or has been started.
    if (!FWaiting && !FScanInFlight)
        return;
    // AwaitScan reads FAbandoned after each message and ends its loop with Stopped.
    FAbandoned = true;
    FScanInFlight = false;
    // Stop the acquisition; the source may already be gone, which is fine.
    try {
        if (TWAIN1->IsDataSourceEnabled())
            TWAIN1->DisableDataSource();
        if (TWAIN1->IsDataSourceOpen())
            TWAIN1->CloseDataSource();
    } catch (...) {
    }
    // Wake the waiting loop.
    PostMessage(nullptr, WM_NULL, 0, 0);
}

void TForm1::BeginScan(int page, TBitmap* target, bool busyFirst)
{
    // All three are reset before the acquisition starts, so a report, percent or abandon left from
    // an earlier page is not taken for this one.
    ScanReadyFlag = false;
    FScanPercent = -1;
    FAbandoned = false;
    ShowScanStatus(page, -1);
    TWAIN1->fSetProductname(CopierName + " - Page " + IntToStr(page));
    // The scanner's own dialog comes once, before the first page of a stack.
    TWAIN1->SetShowUI(CheckBox7->Checked() && !FStackRunning);
    // A scanner that cannot be opened is explained in the manager's plain
    // words rather than by the protocol's condition.
    auto acquire = [&] {
        // The result of this first call is dropped; only a problem taken after an ETwainError is
        // shown.
        TakeSourceProblem();
        try {
            TWAIN1->Acquire(target);
        } catch (const ETwainError&) {
            AnsiString problem = TakeSourceProblem();
            if (problem.empty())
                throw;
            // Outside a stack the message adds that nothing was printed or saved; an ETwainError
            // without a problem text is passed on unchanged.
            throw Exception(problem + (FStackRunning ? AnsiString() : AnsiString(" Nothing was printed or saved.")));
        }
    };
    // With busyFirst the window is busy before the acquisition; otherwise it becomes busy only
    // when Acquire has returned, so a failing Acquire leaves it usable.
    if (busyFirst) {
        EnterBusy();
        acquire();
    } else {
        acquire();
        EnterBusy();
    }
    // Reached only when Acquire did not throw.
    FScanInFlight = true;
}

TForm1::TScanEnd TForm1::AwaitScan(int page)
{
    // Wait for the scanner's report. The scanner is served from this pumping;
    // between messages the loop sleeps instead of spinning. A report that came
    // while a stack's last page printed is already in.
    FWaiting = true;
    int shownPercent = FScanPercent;
    ShowScanStatus(page, shownPercent);
    // Throws an error held in FHeldScanError; the exchange empties it, so each held error is
    // thrown once.
    auto held = [this] {
        if (std::exception_ptr error = std::exchange(FHeldScanError, nullptr))
            std::rethrow_exception(error);
    };
    try {
        while (!ScanReadyFlag && !FAbandoned) {
            held();
            Application->ProcessMessages();
            held();
            if (int percent = FScanPercent; percent != shownPercent) {
                shownPercent = percent;
                ShowScanStatus(page, percent);
            }
            if (ScanReadyFlag)
                break;
            // A terminating application counts as an abandon, so the loop cannot wait on after the
            // window is gone.
            if (FAbandoned || Application->Terminated()) {
                FAbandoned = true;
                break;
            }
            Application->WaitMessage();
        }
        held();
    } catch (const ETwainError&) {
        // A failed page is explained in the source's plain words where it
        // has them, rather than by the protocol's condition. Once a stack has
        // begun, an empty feeder is its end.
        FWaiting = false;
        FScanInFlight = false;
        TSourceProblemKind kind = TSourceProblemKind::None;
        AnsiString problem = TakeSourceProblem(&kind);
        // During a stack an empty feeder is an ordinary end, returned instead of thrown.
        if (FStackRunning && kind == TSourceProblemKind::FeederEmpty)
            return TScanEnd::FeederEmpty;
        if (problem.empty())
            throw;
        throw Exception(problem + (FStackRunning ? AnsiString() : AnsiString(" Nothing was printed or saved.")));
    } catch (...) {
        FWaiting = false;
        FScanInFlight = false;
        throw;
    }
    FWaiting = false;
    FScanInFlight = false;
    // During a stack the window stays busy between pages.
    if (!FStackRunning)
        LeaveBusy();
    // An acquisition that ended without an image (cancelled in the source)
    // ends the copy: nothing of an older picture is printed by mistake.
    if (FAbandoned || !TWAIN1->ImageDelivered()) {
        ShowStatus("Stopped");
        return TScanEnd::Stopped;
    }
    // A delivered page clears the status line.
    ShowStatus({});
    return TScanEnd::Delivered;
}

bool TForm1::ScanPage(int page, TImage* target, bool busyFirst)
{
    BeginScan(page, target->Picture()->Bitmap(), busyFirst);
    // True only when an image was delivered; a stop, an abandon or a cancelled source gives false.
    return AwaitScan(page) == TScanEnd::Delivered;
}

void TForm1::CopySequence()
{
    if (PageControl1->ActivePageIndex() == 0) {
        // With scanning unticked the page already in Image2 is used as it is.
        if (CheckBox5->Checked() && !ScanPage(1, Image2, true))
            return;
        if (CheckBox6->Checked()) {
            // A page from the feeder with more to come: the whole stack.
            if (CheckBox5->Checked() && FromFeeder())
                CopyStack();
            else if (CheckBox1->Checked())
                SaveCopy();
            else
                PrintOnePage();
        }
    }
    // After the one-page branch the index is still 0, so the copy ends here.
    if (PageControl1->ActivePageIndex() != 1)
        return;
    if (CheckBox2->Checked()) {
        // Page 1 of a pair is scanned before the window becomes busy.
        if (!ScanPage(1, Image5, false))
            return;
        // From the feeder, pages are taken two at a time without asking.
        if (CheckBox3->Checked() && CheckBox4->Checked() && FromFeeder()) {
            CopyStackInPairs();
            return;
        }
        if (CheckBox3->Checked()) {
            int answer = Application->MessageBox("Please now insert Page 2 to the scanner!", "Velmora Copier", 65);
            // Cancelling also drops the scanned first page from the preview.
            if (answer == IDCANCEL) {
                ResetPreview();
                ShowStatus("Stopped");
                return;
            }
        }
    }
    // Reached also when page 1 was not scanned, so page 2 alone can be scanned.
    if (CheckBox3->Checked() && !ScanPage(2, Image6, false))
        return;
    if (CheckBox4->Checked())
        PrintTwoPages();
}

void TForm1::BitBtn3Click(TObject*)
{
    // A second press while a copy waits starts nothing.
    if (FCopyRunning)
        return;
    FCopyRunning = true;
    ShowStatus({});
    try {
        CopySequence();
    } catch (...) {
        // Leave the busy state before the error is shown, so the window stays usable.
        FCopyRunning = false;
        LeaveBusy();
        ShowStatus(ShortError(std::current_exception()));
        // The error goes on to the caller after the status line shows its first line.
        throw;
    }
    FCopyRunning = false;
}
