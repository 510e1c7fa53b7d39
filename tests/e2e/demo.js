// The scenario of the end-to-end test, shown: headed when a display is present. Saves a screenshot
// of each step into one folder and prints where it is.
//
//   node tests/e2e/demo.js [SCREENSHOT_FOLDER]

import { join, resolve } from 'node:path';

import { ROOT, Scenario, STEPS } from './scenario.js';

const shots = resolve(process.argv[2] ?? join(ROOT, 'build/demo'));
const scenario = new Scenario({ headless: !process.env.DISPLAY, shots });
let status = 0;
try {
  await scenario.start();
  for (const [i, step] of STEPS.entries()) {
    console.log(`${i + 1}/${STEPS.length} ${step.name}`);
    console.log(`    ${await step.run(scenario)}`);
  }
  console.log('The demo ran every step.');
} catch (error) {
  console.error(`demo failed: ${error.message}`);
  status = 1;
} finally {
  await scenario.stop();
}
console.log(`Screenshots: ${shots}`);
process.exit(status);
