// The installer end to end under Wine (scenario.js): one test per step, in order; after a failed
// step the rest are skipped with its name. Screenshots go to build/e2e-screenshots.

import { after, before, test } from 'node:test';
import { join } from 'node:path';

import { ROOT, Scenario, STEPS } from './scenario.js';

const scenario = new Scenario({ headless: true, shots: join(ROOT, 'build/e2e-screenshots') });
let failed = null;

before(() => scenario.start(), { timeout: 180_000 });
after(() => scenario.stop(), { timeout: 60_000 });

for (const step of STEPS) {
  test(step.name, { timeout: 300_000 }, async (t) => {
    if (failed) return t.skip(`needs "${failed}", which failed`);
    try {
      t.diagnostic(await step.run(scenario));
    } catch (error) {
      failed = step.name;
      throw error;
    }
  });
}
