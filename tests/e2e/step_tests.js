// The scenario's steps as node tests, in order, around one scenario: after a failed step the rest
// are skipped with its name (each step needs the ones before it). `skip`: a reason to skip them
// all (the scenario cannot run on this machine).

import { after, before, test } from 'node:test';

export function stepTests(scenario, steps, { skip } = {}) {
  let failed = null;
  if (!skip) {
    before(() => scenario.start(), { timeout: 180_000 });
    after(() => scenario.stop(), { timeout: 60_000 });
  }
  for (const step of steps) {
    test(step.name, { timeout: 300_000, skip }, async (t) => {
      if (failed) return t.skip(`needs "${failed}", which failed`);
      try {
        t.diagnostic(await step.run(scenario));
      } catch (error) {
        failed = step.name;
        throw error;
      }
    });
  }
}
