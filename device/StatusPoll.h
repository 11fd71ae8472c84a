#pragma once

class MainView;

// One timer tick: hold-off counting or one poll cycle (steps A to I).
void onTimer(MainView& view, int timerId);
