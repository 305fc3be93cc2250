// Bundles the benchmark and fixture programs (TypeScript over the user
// interface's data layer) into plain Node modules under build/tools/, with
// every dependency inside, so they run with `node` alone.
import { fileURLToPath } from "node:url";

const here = (p) => fileURLToPath(new URL(p, import.meta.url));

export default {
  root: here("."),
  logLevel: "warn",
  publicDir: false,
  ssr: { noExternal: true },
  build: {
    ssr: true,
    outDir: here("../../build/tools"),
    emptyOutDir: true,
    target: "node20",
    minify: false,
    sourcemap: false,
    rollupOptions: {
      input: {
        fixture: here("fixture_main.ts"),
        data_bench: here("data_bench.ts"),
        cards_bench: here("cards_bench.ts"),
        context_bench: here("context_bench.ts"),
        canon_bench: here("canon_bench.ts"),
        consistency_bench: here("consistency_bench.ts"),
        project_json: here("project_json_main.ts"),
        word_diff_bench: here("word_diff_bench.ts"),
      },
      output: { format: "es", entryFileNames: "[name].mjs", chunkFileNames: "[name]-[hash].mjs" },
    },
  },
};
