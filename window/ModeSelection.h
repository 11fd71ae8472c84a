#pragma once

struct AppContext;
class MainView;

void selectDispenseMode(AppContext& ctx, MainView& view);
void selectKeyMode(AppContext& ctx, MainView& view);
