#pragma once

class MainView;

void onDispenseModeSelected(MainView& view);
void onKeyModeSelected(MainView& view);
