#pragma once

class MainView;

void onStartToggled(MainView& view);
void onStop(MainView& view);
void onZero(MainView& view);
