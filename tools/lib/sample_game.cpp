#include "lib/sample_game.h"

#include "lib/bytes.h"
#include "lib/pack.h"
#include "lib/bsp.h"
#include "lib/pictures.h"
#include "lib/progs_builder.h"
#include "lib/wad.h"
#include "lib/wav.h"

std::vector<uint8_t> SamplePalette() {
    // 16 ramps of 16 shades; index 255 stays the transparent colour by convention.
    static const uint8_t ramps[16][3] = {
        {255, 255, 255}, {143, 111, 79}, {127, 127, 159}, {107, 107, 15},  {127, 0, 0},     {143, 143, 0},
        {255, 127, 0},   {255, 171, 123}, {171, 111, 143}, {187, 115, 151}, {219, 195, 187}, {111, 131, 123},
        {255, 243, 27},  {0, 0, 255},     {255, 67, 0},    {159, 91, 83},
    };
    std::vector<uint8_t> pal;
    for (int r = 0; r < 16; r++)
        for (int s = 0; s < 16; s++)
            for (int c = 0; c < 3; c++) pal.push_back(uint8_t(ramps[r][c] * (s + 1) / 16));
    return pal;
}

std::vector<uint8_t> SampleColormap() {
    // Row 32 is full brightness; rows above darken towards index 0 of each ramp,
    // rows below brighten; the last 32 palette entries stay full bright.
    std::vector<uint8_t> map(64 * 256 + 1);
    for (int level = 0; level < 64; level++) {
        for (int i = 0; i < 256; i++) {
            int ramp = i >> 4, shade = i & 15;
            int lit = i >= 224 ? shade : shade * (64 - level) / 32;
            if (lit > 15) lit = 15;
            map[level * 256 + i] = uint8_t(i >= 224 ? i : ramp * 16 + lit);
        }
    }
    return map;
}

std::vector<uint8_t> SampleWad(const std::vector<Picture> &extra) {
    WadWriter wad;
    wad.add("conchars", 'D', SampleConchars());
    for (const Picture &p : SampleWadPictures()) wad.add_picture(p.name, p.width, p.height, p.pixels);
    for (const Picture &p : extra) wad.add_picture(p.name, p.width, p.height, p.pixels);
    return wad.build();
}

std::vector<uint8_t> SampleProgs() {
    // The game rules of the sample game: every engine entry point and the spawn
    // functions of its map's entities exist and return at once.
    ProgsBuilder b;
    const int entries[] = {
        PR_GLOBAL_WORD(start_frame_fn),   PR_GLOBAL_WORD(player_pre_think_fn), PR_GLOBAL_WORD(player_post_think_fn),
        PR_GLOBAL_WORD(client_kill_fn),   PR_GLOBAL_WORD(client_connect_fn),   PR_GLOBAL_WORD(client_place_fn),
        PR_GLOBAL_WORD(client_disconnect_fn), PR_GLOBAL_WORD(new_parms_fn),    PR_GLOBAL_WORD(change_parms_fn),
    };
    const char *names[] = {"StartFrame",       "PlayerPreThink", "PlayerPostThink",
                           "ClientKill",       "ClientConnect",  "PutClientInServer",
                           "ClientDisconnect", "SetNewParms",    "SetChangeParms"};
    for (int i = 0; i < 9; i++) {
        b.entry(entries[i], b.begin_function(names[i], {}, 0, "sample.qc"));
        b.end_function();
    }
    for (const char *spawn : {"worldspawn", "info_player_start"}) {
        b.begin_function(spawn, {}, 0, "sample.qc");
        b.end_function();
    }
    return b.build();
}

bool WriteSampleGame(const std::string &dir) {
    PackWriter pak;
    pak.add_text("korva.rc", "exec default.cfg\nexec autoexec.cfg\nstuffcmds\n");
    pak.add_text("default.cfg", "");
    pak.add("gfx/palette.lmp", SamplePalette());
    pak.add("gfx/colormap.lmp", SampleColormap());
    pak.add("gfx.wad", SampleWad());
    for (const Picture &p : SampleLoosePictures()) pak.add(p.name, BuildPicture(p.width, p.height, p.pixels));
    for (const SampleSound &s : SampleSounds()) pak.add("sound/" + s.name, s.wav);
    pak.add("progs.dat", SampleProgs());
    // The start level: a room with a pool, a sky ceiling and an animated wall.
    pak.add("maps/start.bsp", BspBuild(BspFeatureRoom()));
    return MakeDirs(dir + "/vk1") && pak.write(dir + "/vk1/pak0.pak");
}
