#pragma once

// Loads the plugins the player's files need ahead of the first open, which
// would otherwise pay for loading them.
void preloadPlugins();
