// The document commands: the current frame's text and attributes, the message log's settings,
// and the text output task. Every frame operation writes its codes into the frame's text, so
// the order of two operations in one command is the order of their codes.
#include <array>
#include <cstdint>
#include <string>

#include "commands/commands.h"
#include "engine/core.h"
#include "present/doc_log.h"
#include "present/doc_manager.h"
#include "present/log_view.h"
#include "present/text_buttons.h"
#include "present/text_tasks.h"
#include "resource/file_system.h"

namespace {

constexpr uint32_t kCmdNewLine = 0x1001;
constexpr uint32_t kCmdClearText = 0x1002;
constexpr uint32_t kCmdRuby = 0x1003;
constexpr uint32_t kCmdPen = 0x1006;
constexpr uint32_t kCmdIndent = 0x1009;
constexpr uint32_t kCmdText = 0x100a;
constexpr uint32_t kCmdNumber = 0x100b;
constexpr uint32_t kCmdSymbol = 0x100d;
constexpr uint32_t kCmdColours = 0x100f;
constexpr uint32_t kCmdFont = 0x1010;
constexpr uint32_t kCmdArea = 0x1011;
constexpr uint32_t kCmdSkipMask = 0x1018;
constexpr uint32_t kCmdDepth = 0x101d;
constexpr uint32_t kCmdVisibleMode = 0x101e;
constexpr uint32_t kCmdButtonPlace = 0x101f;
constexpr uint32_t kCmdFrameNo = 0x1020;
constexpr uint32_t kCmdShow = 0x1021;
constexpr uint32_t kCmdHide = 0x1022;
constexpr uint32_t kCmdInterval = 0x1025;
constexpr uint32_t kCmdIntervalOff = 0x1026;
constexpr uint32_t kCmdIntervalOn = 0x1027;
constexpr uint32_t kCmdHalfWidthSpace = 0x1028;
constexpr uint32_t kCmdHideFrames = 0x1040;
constexpr uint32_t kCmdShowFrames = 0x1041;
constexpr uint32_t kCmdLogMode = 0x1080;
constexpr uint32_t kCmdLogCapacity = 0x1081;
constexpr uint32_t kCmdLogEmpty = 0x1082;
constexpr uint32_t kCmdLogDepth = 0x1083;
constexpr uint32_t kCmdLogArea = 0x1084;
constexpr uint32_t kCmdLogIndent = 0x1085;
constexpr uint32_t kCmdLogButtonPlace = 0x1088;
constexpr uint32_t kCmdLogFont = 0x1089;
constexpr uint32_t kCmdLogColours = 0x108b;
constexpr uint32_t kCmdLogPrint = 0x1094;

// Frames selected by ShowFramesAndAddTask: the current one, and those a hide-all reaches.
constexpr int32_t kCurrentFrameMask = 1;
constexpr int32_t kAllTextMask = 0x20;
// The skip refusal bit of the wait mask.
constexpr uint32_t kSkipMaskBit = 2;
constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kFontBitShown = 0xF0F0F0;
// The three standing buttons 0x101f picks: hide text, skip, auto.
constexpr std::array<int32_t, 3> kButtonTasks = {kJobTextOff, kJobTextSkip, kJobTextAuto};

using FrameCommand = void (*)(gDocFrame& frame, CommandArgs& args);
using LogCommand = void (*)(gDocLog& log, CommandArgs& args);
using DocCommand = void (*)(gCore& core, gDoc& doc, CommandArgs& args);

// Commands on the current frame, the log or the manager do nothing while there is none.
CommandHandler OnDoc(DocCommand command) {
    return [command](CommandArgs& args) {
        gCore* core = CommandCore(args);
        if (gDoc* doc = core ? DocumentOf(*core) : nullptr)
            command(*core, *doc, args);
    };
}

CommandHandler OnFrame(FrameCommand command) {
    return [command](CommandArgs& args) {
        gCore* core = CommandCore(args);
        if (gDocFrame* frame = core ? CurrentDocFrame(*core) : nullptr)
            command(*frame, args);
    };
}

CommandHandler OnLog(LogCommand command) {
    return [command](CommandArgs& args) {
        gCore* core = CommandCore(args);
        if (gDoc* doc = core ? DocumentOf(*core) : nullptr)
            command(doc->Log(), args);
    };
}

TextOutDwarf* TextTask(gCore& core) { return dynamic_cast<TextOutDwarf*>(core.StandingTask(kJobTextOut)); }

// Four integers pushed (left, top, right, bottom); false (nothing taken) with fewer.
bool PopRect(CommandArgs& args, TRect& rect) {
    if (args.Left() < 4)
        return false;
    rect.bottom = args.PopInt();
    rect.right = args.PopInt();
    rect.top = args.PopInt();
    rect.left = args.PopInt();
    return true;
}

// (colour) or (colour, background), script 0xRRGGBB; one colour gives a background that
// stands out from it. Other counts give nothing.
bool PopColours(CommandArgs& args, uint32_t& colour, uint32_t& background) {
    const int32_t argc = args.Count();
    if (argc == 2) {
        background = kOpaque | static_cast<uint32_t>(args.PopInt());
        colour = kOpaque | static_cast<uint32_t>(args.PopInt());
        return true;
    }
    if (argc != 1)
        return false;
    const uint32_t rgb = static_cast<uint32_t>(args.PopInt());
    colour = kOpaque | rgb;
    background = kOpaque | ((rgb & kFontBitShown) == 0 ? kFontBitShown : (rgb >> 5) & 0x070707);
    return true;
}

// The text task takes the text and starts on the current frame, as a message does.
void ShowText(gCore& core, Thread& thread, const std::u16string& text) {
    StandingDwarf* output = core.StandingTask(kJobTextOut);
    output->SetText(thread, text);
    core.ShowFramesAndAddTask(kCurrentFrameMask, true, output);
}

// ---- the current frame ----

// With two arguments the integer on top is dropped first.
void Ruby(gDocFrame& frame, CommandArgs& args) {
    if (args.Count() == 2)
        args.Pop();
    if (args.Left() >= 1)
        frame.Ruby(args.PopString());
}

// (x, y): y first, then x.
void Pen(gDocFrame& frame, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t y = args.PopInt();
    const int32_t x = args.PopInt();
    frame.SetPenY(y);
    frame.SetPenX(x);
}

// (head, tail): the tail first, then the head.
void Indent(gDocFrame& frame, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const std::u16string tail = args.PopString();
    const std::u16string head = args.PopString();
    frame.SetIndentTail(tail);
    frame.SetIndentHead(head);
}

void Colours(gDocFrame& frame, CommandArgs& args) {
    uint32_t colour = 0, background = 0;
    if (!PopColours(args, colour, background))
        return;
    frame.SetColor(colour);
    frame.SetBkCol(background);
}

void Area(gDocFrame& frame, CommandArgs& args) {
    TRect area;
    if (!PopRect(args, area))
        return;
    frame.SetArea(area);
    frame.ClearText();
}

void Depth(gDocFrame& frame, CommandArgs& args) {
    if (args.Left() < 1)
        return;
    frame.Depth = args.PopInt();
    frame.ClearText();
}

// ---- the manager, the core and the tasks ----

void Text(gCore& core, gDoc&, CommandArgs& args) {
    if (args.Left() >= 1)
        ShowText(core, args.Caller(), args.PopString());
}

// (n) or (n, format), the format on top; shown in full-width forms.
void Number(gCore& core, gDoc&, CommandArgs& args) {
    if (args.Left() < 1)
        return;
    const std::u16string format = args.Left() >= 2 ? args.PopString() : std::u16string(u"%d");
    const FormatArg number(args.PopInt());
    ShowText(core, args.Caller(), FormatScriptNumbers(format, std::span<const FormatArg>(&number, 1), true));
}

// (character, image): the first unit of the first string; an empty one defines nothing.
void Symbol(gCore&, gDoc& doc, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const std::u16string image = args.PopString();
    const std::u16string character = args.PopString();
    if (!character.empty())
        doc.DefineSymbol(character[0], image);
}

// (index, align, x, y) of a button placement; any other count than four gives four zeros.
std::array<int32_t, 4> PopButtonPlace(CommandArgs& args) {
    std::array<int32_t, 4> v{};
    if (args.Count() == int32_t(v.size())) {
        for (int32_t i = 3; i >= 0; --i)
            v[size_t(i)] = args.PopInt();
    }
    return v;
}

// (k, align, x, y); any other count places the hide-text button with zeros. A k outside the
// three buttons changes nothing.
void ButtonPlace(gCore& core, gDoc&, CommandArgs& args) {
    const std::array<int32_t, 4> v = PopButtonPlace(args);
    if (v[0] < 0 || v[0] >= int32_t(kButtonTasks.size()))
        return;
    if (auto* task = dynamic_cast<TextButtonDwarf*>(core.StandingTask(kButtonTasks[size_t(v[0])])))
        task->SetPosition(v[1], v[2], v[3]);
}

// (button, align, x, y) as above; the log view refuses a button outside its six.
void LogButtonPlace(gCore& core, CommandArgs& args) {
    const std::array<int32_t, 4> v = PopButtonPlace(args);
    if (auto* view = dynamic_cast<LogViewDwarf*>(core.StandingTask(kJobLogView)))
        view->SetPosition(v[0], v[1], v[2], v[3]);
}

void FrameNo(gCore&, gDoc& doc, CommandArgs& args) {
    if (args.Left() >= 1)
        doc.SetFrameNo(args.PopInt());
}

void Interval(gCore& core, gDoc&, CommandArgs& args) {
    TextOutDwarf* task = TextTask(core);
    if (task && args.Left() >= 1)
        task->SetInterval(args.PopInt());
}

void HalfWidthSpace(gCore&, gDoc& doc, CommandArgs& args) {
    if (args.Left() >= 1)
        doc.SetHalfWidthSpace((args.PopInt() & 0xFF) != 0);
}

void SkipMask(gCore& core, gDoc&, CommandArgs& args) {
    if (args.Left() >= 1)
        core.SetWaitMaskBits(kSkipMaskBit, args.PopInt() != 0);
}

// ---- the log: each change measures its text again ----

void LogMode(gDocLog& log, CommandArgs& args) {
    if (args.Left() >= 1)
        log.Mode = args.PopInt();
}

void LogCapacity(gDocLog& log, CommandArgs& args) {
    if (args.Left() >= 1)
        log.Capacity = args.PopInt();
}

void LogDepth(gDocLog& log, CommandArgs& args) {
    if (args.Left() >= 1)
        log.Depth = args.PopInt();
}

void LogArea(gDocLog& log, CommandArgs& args) {
    TRect area;
    if (!PopRect(args, area))
        return;
    log.SetArea(area);
    log.Rebuild();
}

// The log's own setters keep its attributes: its fields are set directly.
void LogIndent(gDocLog& log, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    log.IndentTail = args.PopString();
    log.IndentHead = args.PopString();
    log.Rebuild();
}

void LogFont(gDocLog& log, CommandArgs& args) {
    if (args.Left() < 1)
        return;
    log.Font = args.PopString();
    log.Rebuild();
}

void LogColours(gDocLog& log, CommandArgs& args) {
    uint32_t colour = 0, background = 0;
    if (!PopColours(args, colour, background))
        return;
    log.Color = colour;
    log.BkCol = background;
    log.Rebuild();
}

void LogPrint(gDocLog& log, CommandArgs& args) {
    if (args.Left() >= 1)
        log.Print(args.PopString());
}

// One integer into the frame through a setter, or into a log field before the log's rebuild.
struct FrameSetter {
    uint32_t id;
    void (gDocFrame::*set)(int32_t);
};
constexpr FrameSetter kFrameSetters[] = {
    {0x1004, &gDocFrame::SetLS},   {0x1005, &gDocFrame::SetLH},       {0x1007, &gDocFrame::SetPenX},
    {0x1008, &gDocFrame::SetPenY}, {0x100e, &gDocFrame::SetFontSize},
};
struct LogField {
    uint32_t id;
    int32_t gDocAttr::*field;
};
constexpr LogField kLogFields[] = {
    {0x1086, &gDocAttr::LS},
    {0x1087, &gDocAttr::LH},
    {0x108a, &gDocAttr::FontSize},
};
// Attribute bits on and off: the frame's setters, the log's set-bit operation.
struct FrameBit {
    uint32_t on;
    uint32_t off;
    void (gDocFrame::*set)(bool);
};
constexpr FrameBit kFrameBits[] = {
    {0x1012, 0x1013, &gDocFrame::SetBold},
    {0x1014, 0x1015, &gDocFrame::SetShadow},
    {0x1016, 0x1017, &gDocFrame::SetOutline},
    {0x1023, 0x1024, &gDocFrame::SetBit200},
};
struct LogBit {
    uint32_t on;
    uint32_t off;
    uint32_t mask;
};
constexpr LogBit kLogBits[] = {
    {0x108c, 0x108d, 0x1},
    {0x108e, 0x108f, 0x20},
    {0x1090, 0x1091, 0x10},
    {0x1092, 0x1093, 0x200},
};

void SetFrameInt(const FrameSetter& setter, CommandArgs& args) {
    gCore* core = CommandCore(args);
    gDocFrame* frame = core ? CurrentDocFrame(*core) : nullptr;
    if (frame && args.Left() >= 1)
        (frame->*setter.set)(args.PopInt());
}

void SetLogInt(const LogField& field, CommandArgs& args) {
    gCore* core = CommandCore(args);
    gDoc* doc = core ? DocumentOf(*core) : nullptr;
    if (!doc || args.Left() < 1)
        return;
    doc->Log().*field.field = args.PopInt();
    doc->Log().Rebuild();
}

void SetFrameBit(const CommandArgs& args, void (gDocFrame::*set)(bool), bool on) {
    gCore* core = CommandCore(args);
    if (gDocFrame* frame = core ? CurrentDocFrame(*core) : nullptr)
        (frame->*set)(on);
}

void SetLogBit(const CommandArgs& args, uint32_t mask, bool on) {
    gCore* core = CommandCore(args);
    if (gDoc* doc = core ? DocumentOf(*core) : nullptr) {
        doc->Log().SetFontAttrBit(mask, on);
        doc->Log().Rebuild();
    }
}

void SetBlend(const CommandArgs& args, int32_t value) {
    gCore* core = CommandCore(args);
    if (gDocFrame* frame = core ? CurrentDocFrame(*core) : nullptr)
        frame->SetBlend(value);
}

void SetIntervalEnable(const CommandArgs& args, bool on) {
    gCore* core = CommandCore(args);
    if (TextOutDwarf* task = core ? TextTask(*core) : nullptr)
        task->SetIntervalEnable(on);
}

void ShowAllText(const CommandArgs& args, bool show) {
    if (gCore* core = CommandCore(args))
        core->ShowFramesAndAddTask(kAllTextMask, show, nullptr);
}

}  // namespace

void RegisterDocumentCommands(TCommandTable& table) {
    table.Set(kCmdNewLine, OnFrame([](gDocFrame& frame, CommandArgs&) { frame.NewLine(); }));
    table.Set(kCmdClearText, OnFrame([](gDocFrame& frame, CommandArgs&) { frame.ClearText(); }));
    table.Set(kCmdRuby, OnFrame(Ruby));
    table.Set(kCmdPen, OnFrame(Pen));
    table.Set(kCmdIndent, OnFrame(Indent));
    table.Set(kCmdText, OnDoc(Text));
    table.Set(kCmdNumber, OnDoc(Number));
    table.Set(kCmdSymbol, OnDoc(Symbol));
    table.Set(kCmdColours, OnFrame(Colours));
    table.Set(kCmdFont, OnFrame([](gDocFrame& frame, CommandArgs& args) {
                  if (args.Left() >= 1)
                      frame.SetFont(args.PopString());
              }));
    table.Set(kCmdArea, OnFrame(Area));
    table.Set(kCmdSkipMask, OnDoc(SkipMask));
    table.Set(kCmdDepth, OnFrame(Depth));
    table.Set(kCmdVisibleMode, OnFrame([](gDocFrame& frame, CommandArgs& args) {
                  if (args.Left() >= 1)
                      frame.SetVisibleModeBits(static_cast<uint32_t>(args.PopInt()));
              }));
    table.Set(kCmdButtonPlace, OnDoc(ButtonPlace));
    table.Set(kCmdFrameNo, OnDoc(FrameNo));
    table.Set(kCmdShow, [](CommandArgs& args) { SetBlend(args, 255); });
    table.Set(kCmdHide, [](CommandArgs& args) { SetBlend(args, 0); });
    table.Set(kCmdInterval, OnDoc(Interval));
    table.Set(kCmdIntervalOff, [](CommandArgs& args) { SetIntervalEnable(args, false); });
    table.Set(kCmdIntervalOn, [](CommandArgs& args) { SetIntervalEnable(args, true); });
    table.Set(kCmdHalfWidthSpace, OnDoc(HalfWidthSpace));
    table.Set(kCmdHideFrames, [](CommandArgs& args) { ShowAllText(args, false); });
    table.Set(kCmdShowFrames, [](CommandArgs& args) { ShowAllText(args, true); });
    table.Set(kCmdLogMode, OnLog(LogMode));
    table.Set(kCmdLogCapacity, OnLog(LogCapacity));
    table.Set(kCmdLogEmpty, OnLog([](gDocLog& log, CommandArgs&) { log.KeepLastLines(0); }));
    table.Set(kCmdLogDepth, OnLog(LogDepth));
    table.Set(kCmdLogArea, OnLog(LogArea));
    table.Set(kCmdLogIndent, OnLog(LogIndent));
    table.Set(kCmdLogButtonPlace, OnCore(LogButtonPlace));
    table.Set(kCmdLogFont, OnLog(LogFont));
    table.Set(kCmdLogColours, OnLog(LogColours));
    table.Set(kCmdLogPrint, OnLog(LogPrint));
    for (const FrameSetter& setter : kFrameSetters)
        table.Set(setter.id, [&setter](CommandArgs& args) { SetFrameInt(setter, args); });
    for (const LogField& field : kLogFields)
        table.Set(field.id, [&field](CommandArgs& args) { SetLogInt(field, args); });
    for (const FrameBit& bit : kFrameBits) {
        table.Set(bit.on, [set = bit.set](CommandArgs& args) { SetFrameBit(args, set, true); });
        table.Set(bit.off, [set = bit.set](CommandArgs& args) { SetFrameBit(args, set, false); });
    }
    for (const LogBit& bit : kLogBits) {
        table.Set(bit.on, [mask = bit.mask](CommandArgs& args) { SetLogBit(args, mask, true); });
        table.Set(bit.off, [mask = bit.mask](CommandArgs& args) { SetLogBit(args, mask, false); });
    }
}
