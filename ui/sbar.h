// The status bar, scoreboard, intermission and finale.
#pragma once

constexpr int SBAR_MAX_SCOREBOARD = 16;

extern int sbar_show_scores;                     // "+showscores" held
extern int sbar_frag_order[SBAR_MAX_SCOREBOARD];  // scoreboard slots, most frags first
extern int sbar_frag_count;                      // entries in sbar_frag_order

void Sbar_Init();
// Asks for the bar to be redrawn; it is redrawn every frame anyway.
void Sbar_Changed();
void Sbar_Draw();
void Sbar_DrawIntermission();
void Sbar_DrawFinale();
// Lists the named scoreboard slots in sbar_frag_order by frags, highest
// first; equal frags keep slot order.
void Sbar_SortScoreboard();
void Sbar_RankingOverlay();
