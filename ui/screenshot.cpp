// The "screenshot" command: the viewport read back from the framebuffer and
// written as a 24-bit uncompressed TGA, bottom row first, under the first
// free name "korva00.tga" to "korva99.tga".
#include "ui/screenshot.h"

#include <GLES2/gl2.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "core/filesys.h"
#include "core/sys.h"
#include "renderer/render.h"

constexpr int TGA_HEADER_SIZE = 18;
constexpr int SCREENSHOT_SLOTS = 100;

// Puts the first free name of the series into name; 0 when all are taken.
static int FindFreeName(char name[12]) {
    char path[512];
    for (int n = 0; n < SCREENSHOT_SLOTS; n++) {
        name[5] = char('0' + n / 10);
        name[6] = char('0' + n % 10);
        int length = snprintf(path, sizeof path, "%s/%s", com_writableGamedir, name);
        if (length < 0 || length >= int(sizeof path)) return 0;  // the file layer could not write it either
        if (Sys_FileTime(path) == -1) return 1;
    }
    return 0;
}

static void WriteHeader(byte *h, int width, int height) {
    for (int i = 0; i < TGA_HEADER_SIZE; i++) h[i] = 0;
    h[2] = 2;  // uncompressed true colour
    h[12] = byte(width);
    h[13] = byte(width >> 8);
    h[14] = byte(height);
    h[15] = byte(height >> 8);
    h[16] = 24;
}

void SCR_ScreenShot_f() {
    char name[12] = "korva00.tga";
    if (!FindFreeName(name)) {
        Con_Printf("SCR_ScreenShot_f: Couldn't create a TGA file\n");
        return;
    }

    int width = r_viewportWidth > 0 ? r_viewportWidth : 0;
    int height = r_viewportHeight > 0 ? r_viewportHeight : 0;
    if (width > 65535 || height > 65535 || (height && width > (INT_MAX - TGA_HEADER_SIZE) / 4 / height)) {
        Con_Printf("SCR_ScreenShot_f: screen too large\n");
        return;
    }
    int pixels = width * height;
    // Read as RGBA: every GL ES implementation can return it, and its rows
    // need no padding whatever the width.
    byte *buffer = static_cast<byte *>(malloc(size_t(TGA_HEADER_SIZE) + size_t(pixels) * 4));
    if (!buffer) {
        Con_Printf("SCR_ScreenShot_f: not enough memory for %i x %i\n", width, height);
        return;
    }
    WriteHeader(buffer, width, height);
    byte *data = buffer + TGA_HEADER_SIZE;
    if (pixels) glReadPixels(r_viewportX, r_viewportY, width, height, GL_RGBA, GL_UNSIGNED_BYTE, data);

    // Packed in place: pixel i moves from byte 4i to 3i, never past bytes still to be read.
    for (int i = 0; i < pixels; i++) {
        byte r = data[4 * i], g = data[4 * i + 1], b = data[4 * i + 2];
        data[3 * i] = b;
        data[3 * i + 1] = g;
        data[3 * i + 2] = r;
    }

    COM_WriteFile(name, buffer, TGA_HEADER_SIZE + pixels * 3);
    free(buffer);
    Con_Printf("Wrote %s\n", name);
}
