#include "renderer/draw.h"

// Placeholder: 2-D drawing arrives with the renderer.
void Draw_Init() {}
void Draw_BeginDisc() {}
void Draw_EndDisc() {}
void Draw_Character(int, int, int) {}
void Draw_String(int, int, const char *) {}
void Draw_CharBegin() {}
void Draw_CharEnd() {}
void Draw_ConsoleBackground(int) {}

// Placeholder: picture files and picture drawing arrive with the renderer.
// Every path gets the same empty picture.
pic_t *Draw_CachePic(const char *) {
    static pic_t empty;
    return &empty;
}
void Draw_Pic(int, int, const pic_t *) {}
void Draw_TransPic(int, int, const pic_t *) {}
void Draw_TransPicTranslate(int, int, const pic_t *, const byte *) {}
void Draw_FadeScreen() {}
