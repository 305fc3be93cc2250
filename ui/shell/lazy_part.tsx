// Parts of the interface whose code is loaded on their first use, so the
// project list (and the text, which opens first) need not wait for the code
// of views the author may never open in this session.
import { lazy, Suspense, useEffect, useState, type ComponentType, type ReactNode } from "react";

/** How long a part may take to load before its place says so; quicker loads show no flash. */
export const LOADING_DELAY_MS = 300;

/** The place of a part still loading: empty at first, then a quiet note. */
export function PartLoading() {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setShown(true), LOADING_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  return (
    <div className="part-loading" aria-busy="true">
      {shown && <p>Wczytywanie…</p>}
    </div>
  );
}

export type LazyPart<P> = ComponentType<P> & {
  /** Starts loading the part's code now, ahead of its first drawing. */
  preload(): Promise<unknown>;
};

/**
 * A component of a module loaded on the first drawing of it (or on preload).
 * Once loaded it draws at once; each drawn part keeps the component it began
 * with, so a part that waited is not built a second time when the code comes.
 */
export function lazyPart<P extends object>(load: () => Promise<ComponentType<P>>): LazyPart<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const preload = () =>
    (loading ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        // A failed load may be tried again on the next drawing.
        loading = null;
        throw error;
      },
    ));
  const Waiting = lazy(async () => ({ default: await preload() }));
  function Part(props: P) {
    const [Shown] = useState<ComponentType<P>>(() => loaded ?? Waiting);
    return <Shown {...props} />;
  }
  return Object.assign(Part, { preload });
}

/** Draws the parts inside, showing PartLoading in their place while their code loads. */
export function PartBoundary({ children }: { children: ReactNode }) {
  return <Suspense fallback={<PartLoading />}>{children}</Suspense>;
}
