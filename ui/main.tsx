import "@fontsource/eb-garamond/400.css";
import "@fontsource/eb-garamond/400-italic.css";
import "@fontsource/eb-garamond/600.css";
import "@fontsource/eb-garamond/600-italic.css";
import "../assets/style.css";
import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import { startupMark } from "./host/startup_trace";

startupMark("bundle-run");

createRoot(document.getElementById("root")!).render(<App />);
