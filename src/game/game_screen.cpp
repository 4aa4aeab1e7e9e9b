#include "game/game_screen.h"

#include "graphics/screen_canvas.h"

TLayerList* TScreenHost::ScreenLayers() { return TScreenCanvas::Instance(); }
