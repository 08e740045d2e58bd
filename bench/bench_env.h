// Brings the engine core up once per benchmark process, as host start-up
// does (16 MiB block, argument table, memory, command buffer and commands).
#pragma once

void BenchEnv_Init();
