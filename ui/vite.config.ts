import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  root: here("../assets"),
  publicDir: here("../assets/public"),
  base: "/",
  plugins: [react()],
  // Module workers, so a worker may load a library on first use as the page does.
  worker: { format: "es" },
  build: {
    outDir: here("../build/ui-dist"),
    emptyOutDir: true,
    cssCodeSplit: false,
    // Fonts and pictures stay files of their own, never inlined data URLs
    // (the page's content policy allows fonts from our own origin only).
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
    target: "safari16",
  },
  test: {
    root: here("."),
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**"],
    setupFiles: ["./test/setup.ts"],
    testTimeout: 20000,
    hookTimeout: 20000,
  },
});
