// Window message numbers and the codes that travel in their parameters, with the values the
// system's window code was written against, so handlers and hooks see the numbers they expect.
#pragma once
#include <cstdint>

namespace plat {

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

namespace msg {
constexpr uint32_t Create = 0x0001;
constexpr uint32_t Destroy = 0x0002;
constexpr uint32_t Move = 0x0003;
constexpr uint32_t Size = 0x0005;
constexpr uint32_t Activate = 0x0006;
constexpr uint32_t Enable = 0x000A;
constexpr uint32_t Paint = 0x000F;
constexpr uint32_t Close = 0x0010;
constexpr uint32_t Quit = 0x0012;
constexpr uint32_t EraseBackground = 0x0014;
constexpr uint32_t EndSession = 0x0016;
constexpr uint32_t ShowWindow = 0x0018;
constexpr uint32_t ActivateApp = 0x001C;
constexpr uint32_t SetCursor = 0x0020;
constexpr uint32_t MouseActivate = 0x0021;
constexpr uint32_t GetMinMaxInfo = 0x0024;
constexpr uint32_t NcDestroy = 0x0082;
constexpr uint32_t NcMouseMove = 0x00A0;
constexpr uint32_t NcLButtonDown = 0x00A1;
constexpr uint32_t NcLButtonUp = 0x00A2;
constexpr uint32_t NcRButtonDown = 0x00A4;
constexpr uint32_t NcRButtonUp = 0x00A5;
constexpr uint32_t NcMButtonDown = 0x00A7;
constexpr uint32_t NcMButtonUp = 0x00A8;
constexpr uint32_t KeyDown = 0x0100;
constexpr uint32_t KeyUp = 0x0101;
constexpr uint32_t Char = 0x0102;
constexpr uint32_t SysKeyDown = 0x0104;
constexpr uint32_t SysKeyUp = 0x0105;
constexpr uint32_t Command = 0x0111;
constexpr uint32_t SysCommand = 0x0112;
constexpr uint32_t Timer = 0x0113;
constexpr uint32_t InitMenu = 0x0116;
constexpr uint32_t MouseMove = 0x0200;
constexpr uint32_t LButtonDown = 0x0201;
constexpr uint32_t LButtonUp = 0x0202;
constexpr uint32_t LButtonDblClk = 0x0203;
constexpr uint32_t RButtonDown = 0x0204;
constexpr uint32_t RButtonUp = 0x0205;
constexpr uint32_t RButtonDblClk = 0x0206;
constexpr uint32_t MButtonDown = 0x0207;
constexpr uint32_t MButtonUp = 0x0208;
constexpr uint32_t MButtonDblClk = 0x0209;
constexpr uint32_t MouseWheel = 0x020A;
constexpr uint32_t EnterMenuLoop = 0x0211;
constexpr uint32_t ExitMenuLoop = 0x0212;
constexpr uint32_t PowerBroadcast = 0x0218;
constexpr uint32_t EnterSizeMove = 0x0231;
constexpr uint32_t ExitSizeMove = 0x0232;
constexpr uint32_t QueryNewPalette = 0x030F;
constexpr uint32_t PaletteChanged = 0x0311;
constexpr uint32_t MciNotify = 0x03B9;
constexpr uint32_t User = 0x0400;
constexpr uint32_t MessageBoxOpen = User + 100;   // 0x464
constexpr uint32_t MessageBoxClose = User + 101;  // 0x465
constexpr uint32_t IdleTick = User + 102;         // 0x466
}  // namespace msg

// wParam of a size message.
namespace size_type {
constexpr WParam Restored = 0;
constexpr WParam Minimized = 1;
constexpr WParam Maximized = 2;
}  // namespace size_type

// wParam of an activate message.
namespace activate_state {
constexpr WParam Inactive = 0;
constexpr WParam Active = 1;
constexpr WParam ClickActive = 2;
}  // namespace activate_state

// Mouse-button and modifier bits in the wParam of mouse messages.
namespace mouse_keys {
constexpr WParam LButton = 0x0001;
constexpr WParam RButton = 0x0002;
constexpr WParam Shift = 0x0004;
constexpr WParam Control = 0x0008;
constexpr WParam MButton = 0x0010;
constexpr WParam XButton1 = 0x0020;
constexpr WParam XButton2 = 0x0040;
}  // namespace mouse_keys

// One wheel notch.
constexpr int kWheelDelta = 120;

// wParam of a system-command message.
namespace sys_command {
constexpr WParam Minimize = 0xF020;
constexpr WParam Maximize = 0xF030;
constexpr WParam Close = 0xF060;
constexpr WParam Restore = 0xF120;
}  // namespace sys_command

// Show commands.
namespace show {
constexpr int Hide = 0;
constexpr int Normal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;
constexpr int ShowNoActivate = 4;
constexpr int Show = 5;
constexpr int Minimize = 6;
constexpr int Restore = 9;
constexpr int Default = 10;
}  // namespace show

// Window styles that change what the real window looks like.
namespace style {
constexpr uint32_t Popup = 0x80000000u;
constexpr uint32_t Caption = 0x00C00000u;
constexpr uint32_t SysMenu = 0x00080000u;
constexpr uint32_t ThickFrame = 0x00040000u;
constexpr uint32_t MinimizeBox = 0x00020000u;
constexpr uint32_t MaximizeBox = 0x00010000u;
constexpr uint32_t ExAppWindow = 0x00040000u;
}  // namespace style

// Class style bit that turns a second click into a double-click message.
constexpr uint32_t kClassDoubleClicks = 0x0008;

// Position or size "let the system choose".
constexpr int32_t kUseDefault = static_cast<int32_t>(0x80000000u);

// Key-message lParam bits.
namespace key_flags {
constexpr uint32_t Extended = 1u << 24;
constexpr uint32_t AltDown = 1u << 29;
constexpr uint32_t WasDown = 1u << 30;
constexpr uint32_t Released = 1u << 31;
}  // namespace key_flags

// Virtual key codes carried in the wParam of key messages.
namespace vk {
constexpr uint32_t Back = 0x08;
constexpr uint32_t Tab = 0x09;
constexpr uint32_t Return = 0x0D;
constexpr uint32_t Shift = 0x10;
constexpr uint32_t Control = 0x11;
constexpr uint32_t Menu = 0x12;  // Alt
constexpr uint32_t Pause = 0x13;
constexpr uint32_t Capital = 0x14;
constexpr uint32_t Escape = 0x1B;
constexpr uint32_t Space = 0x20;
constexpr uint32_t Prior = 0x21;
constexpr uint32_t Next = 0x22;
constexpr uint32_t End = 0x23;
constexpr uint32_t Home = 0x24;
constexpr uint32_t Left = 0x25;
constexpr uint32_t Up = 0x26;
constexpr uint32_t Right = 0x27;
constexpr uint32_t Down = 0x28;
constexpr uint32_t Snapshot = 0x2C;
constexpr uint32_t Insert = 0x2D;
constexpr uint32_t Delete = 0x2E;
constexpr uint32_t Key0 = 0x30;
constexpr uint32_t KeyA = 0x41;
constexpr uint32_t LWin = 0x5B;
constexpr uint32_t RWin = 0x5C;
constexpr uint32_t Apps = 0x5D;
constexpr uint32_t Numpad0 = 0x60;
constexpr uint32_t Multiply = 0x6A;
constexpr uint32_t Add = 0x6B;
constexpr uint32_t Subtract = 0x6D;
constexpr uint32_t Decimal = 0x6E;
constexpr uint32_t Divide = 0x6F;
constexpr uint32_t F1 = 0x70;
constexpr uint32_t F4 = 0x73;
constexpr uint32_t F10 = 0x79;
constexpr uint32_t NumLock = 0x90;
constexpr uint32_t Scroll = 0x91;
constexpr uint32_t Oem1 = 0xBA;     // ;
constexpr uint32_t OemPlus = 0xBB;  // =
constexpr uint32_t OemComma = 0xBC;
constexpr uint32_t OemMinus = 0xBD;
constexpr uint32_t OemPeriod = 0xBE;
constexpr uint32_t Oem2 = 0xBF;  // /
constexpr uint32_t Oem3 = 0xC0;  // `
constexpr uint32_t Oem4 = 0xDB;  // [
constexpr uint32_t Oem5 = 0xDC;  // backslash
constexpr uint32_t Oem6 = 0xDD;  // ]
constexpr uint32_t Oem7 = 0xDE;  // '
}  // namespace vk

// Packs two 16-bit halves the way coordinates and sizes travel in lParam.
constexpr LParam MakeLParam(int low, int high) {
    return static_cast<LParam>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
constexpr uint16_t LowWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
constexpr uint16_t HighWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }

}  // namespace plat
